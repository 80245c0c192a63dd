// Bad input to a host reader: the read fails with exactly the expected
// DESIGN_INPUT_ERROR text.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "host/design/design.h"

template <class READ>
void rtm_test_expect_input_error(READ&& read, const std::string& what)
{
    try {
        read();
        ADD_FAILURE() << "no error, expected: " << what;
    } catch (const DESIGN_INPUT_ERROR& e) {
        EXPECT_EQ(std::string(e.what()), what);
    }
}
