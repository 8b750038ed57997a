// Number formatting: free-width thousands separators and fixed-width columns with "#" overflow.
#pragma once
#include <cstdint>

// Buffer sizes that hold any value of each formatter, terminator included.
inline constexpr int NUM_COMMAS_LEN = 27;   // 20 digits, 6 commas, terminator

// Every formatter writes into buf (at least its width plus one byte) and returns buf.
char* num_commas(char* buf, std::uint64_t n);   // free width: 1,234,567
char* num_fmt6(char* buf, std::int64_t n);      // 6 wide, n >= 0; one separator up to 99,999
char* num_fmt7(char* buf, std::int64_t n);      // 7 wide, n >= 0; one separator up to 999,999
char* num_fmt8(char* buf, std::uint64_t n);     // 8 wide; one separator up to 9999,999
char* num_fmt10(char* buf, std::uint64_t n);    // 10 wide; two separators below 100,000,000
char* num_fmt11(char* buf, std::int64_t n);     // 11 wide, signed; two separators up to 999,999,999
