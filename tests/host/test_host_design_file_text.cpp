// The text of an input file: its pages may go while it stays readable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "host/design/design_file_text.h"

namespace {

std::string l_temp(const std::string& name)
{
    return ::testing::TempDir() + "design_file_text_" + std::to_string(::getpid()) + "_" + name;
}

// Some 40 KB of lines that differ, so that a page read back wrong shows.
std::string l_lines()
{
    std::string t;
    for (int i = 0; t.size() < 40000; ++i) t += "line " + std::to_string(i * 7919 % 100003) + "\n";
    return t;
}

}  // namespace

TEST(HostDesignFileText, TextReadsTheSameAfterItsPagesGo)
{
    const std::string text = l_lines();
    // A regular file is mapped; a FIFO's text is read into memory.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "regular file");
        const std::string path = l_temp(fifo ? "fifo" : "file");
        std::remove(path.c_str());
        std::thread writer;
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            writer = std::thread([&] { std::ofstream(path, std::ios::binary) << text; });
        } else {
            std::ofstream(path, std::ios::binary) << text;
        }
        DESIGN_FILE_TEXT file;
        file.load(path);
        if (writer.joinable()) writer.join();
        ASSERT_EQ(file.view(), text);
        // Part of a page, pages inside, then all of it.
        file.drop(file.view().substr(10, 100));
        file.drop(file.view().substr(5000, 20000));
        EXPECT_EQ(file.view(), text);
        file.drop(file.view());
        EXPECT_EQ(file.view(), text);
        std::remove(path.c_str());
    }
}
