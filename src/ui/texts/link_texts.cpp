/*
 * Supplies the Russian texts for the link parameters: parity names by code, and the status panels'
 * texts by panel index, first as bare captions and later filled from the link settings. An index
 * outside the tables gives an empty string.
 */
#include "U_main/link_texts.h"

#include <array>

namespace {
// The position is the parity code: 1 reads "чёт", and 3 is already past the end.
const std::array<const char*, 3> kParityNames = {"нет ", "чёт", "нечёт"};
const std::array<const char*, 6> kInitialPanels = {"ПОРТ:", "Адрес", "Скорость:", "паритет:", "стопбит:", ""};
}  // namespace

QStringList parity_names() {
    QStringList names;
    for (const char* n : kParityNames) names << QString::fromUtf8(n);
    return names;
}

QString parity_name(unsigned code) {
    return code < kParityNames.size() ? QString::fromUtf8(kParityNames[code]) : QString();
}

QString initial_panel_text(std::size_t panel) {
    return panel < kInitialPanels.size() ? QString::fromUtf8(kInitialPanels[panel]) : QString();
}

// Panel 5 has no link value, so it falls to the default.
QString link_panel_text(std::size_t panel, const TLinkSettings& s) {
    switch (panel) {
        case 0: return QStringLiteral(" Порт: ") + QString::fromStdString(s.Com_port);
        case 1: return QStringLiteral(" Адрес: ") + QString::number(s.sysnum);
        case 2: return QStringLiteral(" Скорость: ") + QString::number(s.baud);
        case 3: return QStringLiteral(" паритет: ") + parity_name(s.parity);
        case 4: return QStringLiteral(" стопбит:") + QString::number(s.stopbit);
        default: return {};
    }
}
