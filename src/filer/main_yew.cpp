// The program yew: everything happens in the file manager's entry point.
#include "filer/filer.h"

int main(int argc, char** argv) { return FilerMain(argc, argv); }
