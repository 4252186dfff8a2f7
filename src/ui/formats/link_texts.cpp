/*
 * Turns link settings into the texts of the init list and the panels. Two tables hold the fixed
 * words, indexed by parity code and panel number, and a third pairs each init line's prefix with a
 * function that reads its field. Lookups past the end of a table give an empty string, so callers
 * may pass codes they have not checked.
 */
#include "formats/link_texts.h"

#include <array>

namespace {
// Indexed by parity code, so the order must not change: code 1 is "чёт".
const std::array<const char*, 3> kParityNames = {"нет ", "чёт", "нечёт"};
const std::array<const char*, 6> kInitialPanels = {"ПОРТ:", "Адрес", "Скорость:", "паритет:", "стопбит:", ""};

struct InitLine {
    const char* prefix;
    unsigned (*value)(const TLinkSettings&);
};
// Rows appear in the list in this order. Brace initialisation of unsigned refuses narrowing, so a
// field that does not fit stops the build instead of being cut.
constexpr std::array<InitLine, 9> kInitLines = {{
    {"U=", [](const TLinkSettings& s) { return unsigned{s.baud}; }},
    {"bytesize=", [](const TLinkSettings& s) { return unsigned{s.bytesize}; }},
    {"P=", [](const TLinkSettings& s) { return unsigned{s.parity}; }},
    {"Sp=", [](const TLinkSettings& s) { return unsigned{s.stopbit}; }},
    {"RTI=", [](const TLinkSettings& s) { return unsigned{s.RIT}; }},
    {"RTTM=", [](const TLinkSettings& s) { return unsigned{s.RTTM}; }},
    {"RTTC=", [](const TLinkSettings& s) { return unsigned{s.RTTC}; }},
    {"WTTM=", [](const TLinkSettings& s) { return unsigned{s.WTTM}; }},
    {"WTTC=", [](const TLinkSettings& s) { return unsigned{s.WTTC}; }},
}};
}  // namespace

QStringList init_list_texts(const TLinkSettings& settings) {
    QStringList lines;
    for (const InitLine& line : kInitLines) lines << QString::fromLatin1(line.prefix) + QString::number(line.value(settings));
    return lines;
}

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

QString link_panel_text(std::size_t panel, const TLinkSettings& s) {
    switch (panel) {
        case 0: return QStringLiteral(" Порт: ") + QString::fromStdString(s.Com_port);
        case 1: return QStringLiteral(" Адрес: ") + QString::number(s.sysnum);
        case 2: return QStringLiteral(" Скорость: ") + QString::number(s.baud);
        // An unknown parity code leaves the label with nothing after it.
        case 3: return QStringLiteral(" паритет: ") + parity_name(s.parity);
        case 4: return QStringLiteral(" стопбит:") + QString::number(s.stopbit);
        default: return {};
    }
}
