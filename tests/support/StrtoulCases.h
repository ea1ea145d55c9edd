// Test support: the case tables of the 32-bit wcstoul tests, shared by the
// comparison with the C library's strtoull and those with the platform's own
// 32-bit peers.
#ifndef ORBO_TESTS_STRTOULCASES_H
#define ORBO_TESTS_STRTOULCASES_H

namespace orbotest {

// The bases of every sweep: automatic, and the edges of the digit range.
inline const int kStrtoulBases[] = {0, 2, 8, 10, 16, 36};

// Fields around every rule of the parser: white space, signs, prefixes,
// overflow, digits of each base and code units beyond ASCII.
inline const char* const kStrtoulFields[] = {
    "",
    " ",
    "\t\n\v\f\r 42",
    "  +7",
    "-1",
    "-0",
    "+",
    "-",
    "+-1",
    "- 1",
    "--1",
    "0",
    "00",
    "08",
    "0777",
    "0x",
    "0X",
    "0x ",
    "0xg",
    "0XG1",
    "-0x",
    "+0x1F",
    "0x1f",
    "0X1F",
    "0xx1",
    "x1",
    " 0x 1",
    "0b101",
    "12345678",
    "123456789",
    "1234567890",
    "12345678901",
    "123456789012",
    "FFFFFFFF",
    "ffffffff",
    "100000000",
    "0xFFFFFFFF",
    "0x100000000",
    "-FFFFFFFF",
    "-100000000",
    "000000000000FF",
    "0x00000000000000000001",
    "4294967295",
    "4294967296",
    "-4294967295",
    "-4294967296",
    "-2147483648",
    "2147483648",
    "99999999999999999999999",
    "-99999999999999999999999",
    "18446744073709551615",
    "18446744073709551616",
    "-18446744073709551615",
    "11111111111111111111111111111111",
    "100000000000000000000000000000000",
    "37777777777",
    "40000000000",
    "zik0zj",
    "zik0zk",
    "ZZZZZZ",
    "1z",
    "7 8",
    "12abc",
    "DEADbeef-rest",
    ("\xA0" "12"),
};

}  // namespace orbotest

#endif
