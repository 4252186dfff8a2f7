#pragma once
#include <QStringList>
#include <cstdint>

#include "link/port_properties.h"

// The lines the port inspection window appends for each record, in order.
// Hexadecimal is upper-case throughout.

// The properties listing; a failed query puts "?okk" first.
QStringList properties_listing(const COMMPROP& prop, bool query_ok);
// The settings listing; a failed read puts "err getdcb" first.
QStringList settings_listing(const DCB& dcb, bool read_ok);
// The default-configuration listing: its two head lines with the size handed
// to the query, then the record's lines when the query succeeded.
QStringList config_listing_head(uint32_t size);
QStringList config_listing_body(const COMMCONFIG& config);
