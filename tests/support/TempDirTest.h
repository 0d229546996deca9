// A fixture whose every test gets a fresh directory under /tmp, removed with
// all it holds when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>

class TTempDirTest : public ::testing::Test {
protected:
    // The directory is /tmp/<prefix>-XXXXXX, the X's chosen by mkdtemp.
    explicit TTempDirTest(const char* prefix) : Prefix(prefix) {}
    void SetUp() override {
        std::string name = "/tmp/" + Prefix + "-XXXXXX";
        dir = mkdtemp(name.data());
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    std::string dir;

private:
    std::string Prefix;
};
