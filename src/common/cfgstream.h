// Configuration record stream: buffered reader and writer over an open file, 32-bit little-endian records.
#pragma once

inline constexpr int CFG_MAGIC = 47806;
inline constexpr unsigned CFG_BUF_LEN = 32756;

// The caller-owned stream state handed from the file manager to the viewer library, so both read
// or write one continuous stream. uBufLen is the valid count while reading and the used count
// while writing; uBufPos is the read position.
struct CfgStream {
    int hFile = -1;
    char* pBuf = nullptr;
    unsigned iMaxBufLen = 0;
    unsigned uBufLen = 0;
    unsigned uBufPos = 0;
};

// Copies the next n bytes of the stream to dest; 0 when all arrived, 1 on end of file or a failed read.
int cfg_read(int hFile, void* dest, unsigned n, char* buf, unsigned* uBufLen, unsigned* uBufPos,
             unsigned iMaxBufLen);
// Appends n bytes; a null src flushes. 0 on success, 1 on a failed or short write.
int cfg_write(int hFile, const void* src, unsigned n, char* buf, unsigned* uBufLen, unsigned iMaxBufLen);

// Conveniences over a CfgStream record.
int cfg_read(CfgStream* s, void* dest, unsigned n);
int cfg_write(CfgStream* s, const void* src, unsigned n);
int cfg_read_int(CfgStream* s, int* value);   // one 32-bit little-endian value
int cfg_write_int(CfgStream* s, int value);
int cfg_flush(CfgStream* s);   // writes the bytes waiting; 0 or 1 as cfg_write
