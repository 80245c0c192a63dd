// Tests that run in a fresh directory of their own (the engine's logs go to
// the current one).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/rtm_test_support.h"

// Makes a new directory under /tmp the current one for the test, and goes
// back and removes it afterwards.
class RTM_TEST_TEMP_DIR_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rtm_test_dir_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_old_dir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        if (m_dir.empty()) return;
        std::filesystem::current_path(m_old_dir);
        std::filesystem::remove_all(m_dir);
    }

    static std::string read(const std::string& name) { return read_text_file(name); }
    // The full name of a file in the directory.
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // How many entries the directory holds.
    size_t file_count() const
    {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()));
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_old_dir;
};
