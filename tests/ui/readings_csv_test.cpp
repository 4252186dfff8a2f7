// The readings file the window writes (--csv, the overview's file, the
// trend's export): the whole file, byte for byte, for values that test the
// number texts: padding, signs, a step between two, R = 0, no answer.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "protocol/device_state.h"
#include "readings_csv.h"

namespace {

uint32_t bits_of(float value) { return std::bit_cast<uint32_t>(value); }

TDeviceState device(float percent, float ohms, uint8_t step, double tew, uint8_t res) {
    TDeviceState dev;
    dev.izmproc = bits_of(percent);
    dev.izmznach = bits_of(ohms);
    dev.step = step;
    dev.tew = tew;
    dev.res = res;
    dev.izm_imp = 4294967295u;
    dev.kol_step = 40;
    dev.por_step = 7;
    return dev;
}

std::string file_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

TEST(ReadingsCsv, TheFileIsWrittenByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    {
        ReadingsCsv csv;
        ASSERT_TRUE(csv.open(path).isEmpty());
        csv.append(device(12.25f, 1234.5f, 3, 0, 6), 5, when);
        csv.append(device(-0.0004f, 99999.5f, 0, 20.0, 6), 247, when);   // rounds to minus zero; between steps 4 and 5
        csv.append(device(0, 0, 0, 20.0, 0), 1, when);                    // R = 0: the step is not worked out
        csv.append(device(std::numeric_limits<float>::infinity(), -1.0f / 3, 0, 0.0, 6), 9, when);
        TDeviceState unreadable = device(0, 0, 0, 0.0, 6);
        unreadable.izmproc = 0xFFFFFFFFu;  // not a number, sign bit set
        unreadable.izmznach = 0x7FC00000u;  // not a number
        csv.append(unreadable, 3, when);
        csv.append_silent(12, when);
    }
    {
        ReadingsCsv again;  // an existing file gets no second header
        ASSERT_TRUE(again.open(path).isEmpty());
        again.append(device(100.0f, 0.001f, 17, 0, 6), 5, when);
    }
    const char* const time = "2026-03-04 05:06:07.089";
    const std::string expected = std::string("time,address,percent,ohm,step,pulses,R,N,U\n") +
                                 time + ",5,12.250,1234.500,3,4294967295,6,40,7\n" +
                                 time + ",247,-0.000,99999.500,4-5,4294967295,6,40,7\n" +
                                 time + ",1,0.000,0.000,не вычисляется: R=0,4294967295,0,40,7\n" +
                                 time + ",9,inf,-0.333,1-2,4294967295,6,40,7\n" +
                                 time + ",3,nan,nan,1-2,4294967295,6,40,7\n" +
                                 time + ",12,,,,,,,\n" +
                                 time + ",5,100.000,0.001,17,4294967295,6,40,7\n";
    EXPECT_EQ(file_bytes(path), expected);
}

}  // namespace
