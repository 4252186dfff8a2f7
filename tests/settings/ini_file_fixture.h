#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "codec/cp1251.h"

// A settings file's path in a directory of the test's own, removed with
// everything in it after the test, even when the test took its permissions.
class IniFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/torem-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/torem.ini";
    }
    void TearDown() override {
        namespace fs = std::filesystem;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    void write_raw(const std::string& bytes, const std::string& where = {}) {
        std::ofstream(where.empty() ? path : where, std::ios::binary) << bytes;
    }
    // UTF-8 text, written in Windows-1251 as the program writes the file.
    void write(const std::string& utf8) { write_raw(utf8_to_cp1251(utf8)); }
    std::string read_raw(const std::string& where = {}) const {
        std::ifstream in(where.empty() ? path : where, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string read() const { return cp1251_to_utf8(read_raw()); }

    std::string dir, path;
};
