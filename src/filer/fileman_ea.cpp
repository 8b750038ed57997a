// Extended attributes on copy: the source's attributes are read and set on the destination through the handles.
#include "filer/fileman.h"

#include <cstring>

#include "common/trace.h"
#include "cons32/yassert.h"
#include "platform/filecopy.h"

// Returns 0 with an empty list and a zero size when there is nothing to copy. cbList counts a
// 4-byte header, so CopyFileInfo's call with exactly 8 (4 bytes of attributes) also ends here. A
// failure returns ReportFileError's 1, or 2 when ask or fileman_errors_ask let Enter continue.
int ReadEAs(DIR_INFO* dir, int hSrc, std::string* list, std::uint64_t* size, int ask, std::uint64_t cbList) {
    list->clear();
    *size = 0;
    if (cbList <= 8) {
        trace_printf("No EAs (1): cbList:%llu\n", (unsigned long long)cbList);
        return 0;
    }
    std::string names;
    if (int err = EaEnumerate(hSrc, &names)) return ReportFileError(dir, ask, "enumerating source EAs", err);
    int count = 0;
    // names holds the names back to back, each ending in a NUL, and each step skips one name and
    // its NUL. For "ab\0c\0" pos goes 0, 3, 5 and stops at the size, giving a count of 2.
    for (std::size_t pos = 0; pos < names.size(); pos += std::strlen(names.c_str() + pos) + 1) {
        trace_printf("Found EA: %s\n", names.c_str() + pos);
        ++count;
    }
    if (count == 0) {
        trace_printf("No EAs (2): cbList:%llu  ulAttributes:%d\n", (unsigned long long)cbList, count);
        return 0;
    }
    // The list is cleared on failure, so every non-zero return leaves it empty, which CopyEAs
    // asserts.
    if (int err = EaReadList(hSrc, names, list)) {
        list->clear();
        return ReportFileError(dir, ask, "reading source EAs", err);
    }
    *size = list->size();
    return 0;
}

int WriteEAs(DIR_INFO* dir, int hDest, const std::string& list, int ask) {
    if (int err = EaWriteList(hDest, list)) return ReportFileError(dir, ask, "writing EAs", err);
    trace_printf("Wrote EAs\n");
    return 0;
}

int CopyEAs(DIR_INFO* dir, int hSrc, int hDest, int ask, std::uint64_t cbList) {
    std::string list;
    std::uint64_t size = 0;
    int rc = ReadEAs(dir, hSrc, &list, &size, ask, cbList);
    // Writes only when the read succeeded and gave bytes. The other branch covers both "no
    // attributes" and a read error, whose 1 or 2 is passed on unchanged.
    if (rc == 0 && size > 0) {
        rc = WriteEAs(dir, hDest, list, ask);
    } else {
        YASSERT_TEXT(list.empty(), "cpEABuf == NULL");
        trace_printf("Error loading EAs: rc =%d uiEASize=%llu cpEABuf:%X\n", rc, (unsigned long long)size,
                     0u);
    }
    return rc;
}
