// A fresh folder under the tests' temporary directory (TEST_TMPDIR, TMPDIR or /tmp), removed with
// everything in it when the object goes. It asks GoogleTest whether the test failed, so it must go
// before GoogleTest's own objects do: a local, a member or a function's static, never a global.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
public:
    // `name` goes into the folder's name, so that a folder that stays says which test made it.
    explicit TempFolder(std::string name) {
        std::replace(name.begin(), name.end(), '/', '_');
        std::string pattern = ::testing::TempDir() + "sentinex_test_" + name + "_XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
        else
            ADD_FAILURE() << "cannot make a folder like " << pattern;
    }

    // A folder made in a test that failed stays, and its path is printed: the pictures, clips and
    // logs in it are what the failure is about. (The ctest run's temporary-folder check then fails
    // too and names it.)
    ~TempFolder() {
        if (path_.empty())
            return;
        if (::testing::UnitTest::GetInstance()->current_test_info() && ::testing::Test::HasFailure()) {
            std::fprintf(stderr, "kept for a look: %s\n", path_.c_str());
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error)
            std::fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
