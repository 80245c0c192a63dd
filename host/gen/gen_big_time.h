// Host time values: a time or a frequency read from text such as "2.5 ns" or
// "312.50 MHz" and printed again in a chosen unit.
//
// A text is a decimal number, optionally followed by blanks and a unit; a
// bare number is in nanoseconds. Units compare without regard to case. A
// value keeps whether it was given as a time or as a frequency; printing it
// in a unit of the other kind prints its reciprocal.
#pragma once

#include <string>

// Printing units (the host's numbering).
enum BIG_TIME_UNIT
{
    BIG_TIME_UNIT_S = 0,
    BIG_TIME_UNIT_MS = 1,
    BIG_TIME_UNIT_US = 2,
    BIG_TIME_UNIT_NS = 3,
    BIG_TIME_UNIT_PS = 4,
    BIG_TIME_UNIT_FS = 5,
    BIG_TIME_UNIT_AS = 6,
    BIG_TIME_UNIT_HZ = 7,
    BIG_TIME_UNIT_KHZ = 8,
    BIG_TIME_UNIT_MHZ = 9,
    BIG_TIME_UNIT_GHZ = 10,
    BIG_TIME_UNIT_THZ = 11,
};

class BIG_TIME
{
public:
    // Results of is_legal.
    enum
    {
        LEGAL = 0,
        ERROR_EMPTY = 1,
        ERROR_NUMBER = 2,
        ERROR_UNIT = 3,
    };

    // LEGAL (0) when the text is a value; a frequency unit is legal only with
    // allow_frequency.
    static int is_legal(const std::string& text, bool allow_frequency = true);

    // Parses a legal text; an illegal one is an internal error.
    BIG_TIME(const std::string& text, bool allow_frequency);

    bool is_frequency() const { return m_is_frequency; }
    // The value in seconds (a time) or hertz (a frequency).
    long double get_value() const { return m_value; }

    // The value in `unit` with `precision` decimals ("%.*Lf"), then a blank
    // and the unit's name when show_unit. A zero printed as its reciprocal
    // gives "INF". An unknown unit is an internal error.
    std::string to_string(int unit, int precision, bool show_unit) const;

private:
    long double m_value = 0;
    bool m_is_frequency = false;
};
