#pragma once
#include <QString>
#include <QStringList>
#include <cstddef>

#include "link/link_settings.h"

// The texts that sum up the link settings: the parity names of CBparity and
// the status bar, and the status bar panels.

QStringList parity_names();
// Empty for a code the list does not have.
QString parity_name(unsigned code);

// Panel texts before the first activation.
QString initial_panel_text(std::size_t panel);
// The init list: what the last port set-up used, one line each.
QStringList init_list_texts(const TLinkSettings& settings);
// Panels 0..4 as every activation writes them.
QString link_panel_text(std::size_t panel, const TLinkSettings& settings);
