// A song title (and file name) that holds what would act on a terminal (tab,
// newline, escape, DEL, the C1 control CSI, a byte that is not UTF-8) among
// text that must print unchanged (a quote, an accent, Japanese), and the way
// log lines print it.
#pragma once

#include <string>

inline const std::string HOSTILE_TITLE =
    "it's\ttab esc\x1b[31mred del\x7f" "x csi\xc2\x9b" "2J bad\xff" "byte caf\u00e9 \u65e5\u672c\u8a9e nl\nend";
inline const std::string HOSTILE_TITLE_PRINTED = "it's?tab esc?[31mred del?x csi?2J bad?byte caf\u00e9 \u65e5\u672c\u8a9e nl?end";
