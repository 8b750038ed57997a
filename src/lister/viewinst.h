// The viewer library's state between calls: settings records, colour table, and opening a view.
#pragma once
#include "lister/lister.h"

// The six entry points. The shared library exports them as TEXTVIEWINITIALIZE, TEXTVIEWTERMINATE,
// TEXTVIEWLOADCONFIG, TEXTVIEWSAVECONFIG, TEXTVIEW and TEXTVIEWQUICK (see textview.h); inside the
// library and in its tests they go by these names, so that only the shared object exports them.
int ViewInitialize(int* colors);
int ViewTerminate();
int ViewLoadConfig(int hFile, char* buf, unsigned* uBufLen, unsigned* uBufPos, unsigned iMaxBufLen);
int ViewSaveConfig(int hFile, char* buf, unsigned* uBufLen, unsigned iMaxBufLen);
int ViewFile(const char* name, int flags);
int ViewQuick(const char* name, int flags, int l, int t, int r, int b);

// Opens the data (the file, or standard input when name is null) and fills the instance.
// 0, VIEW_RC_OPEN_FAILED or VIEW_RC_STAT_FAILED.
int OpenView(VIEW_INFO* fi, const char* name, int flags);

// Settings between the instance and the library's records. The two Save operations require the
// instance's history lists to be the library's.
void LoadInstLocal(VIEW_INFO* fi);
void SaveInstLocal(VIEW_INFO* fi);
void SaveInstDefaults(VIEW_INFO* fi);   // "Update saved defaults"; also marks the view's result

// Attribute of COLOR_DEFAULT in the caller's colour table: the fill of scrolled rows.
int ViewFillAttr();

// Read access for tests and the command loop.
const INST_DATA* ViewSavedInst();
const INST_DATA* ViewLocalInst();
