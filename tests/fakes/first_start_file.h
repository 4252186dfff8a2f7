#pragma once
#include <string>

// What the tool's first start writes, from the main window's creation values
// (UTF-8 here, Windows-1251 on disk).
inline const std::string kFirstStartFile =
    "[связь]\r\n"
    "ПОРТ=1\r\n"
    "НОМЕР=5\r\n"
    "СКОРОСТЬ=9600\r\n"
    "ПАРИТЕТ=0\r\n"
    "СТОПБИТ=1\r\n"
    "ПЕРИОД ОПРОСА=1\r\n"
    "\r\n"
    "[таймауты]\r\n"
    "В ПАКЕТЕ=2\r\n"
    "ПАУЗА=5\r\n"
    " RIT=0\r\n"
    " RTTM=0\r\n"
    " RTTC=0\r\n"
    " WTTM=0\r\n"
    " WTTC=0\r\n"
    "\r\n"
    "[к_настройки]\r\n"
    "СОПРОТИВЛЕНИЕ=5\r\n"
    "СТУПЕНЕЙ=99\r\n"
    "ПОРОГ СТУПЕНЕЙ=98\r\n";
