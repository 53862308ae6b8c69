// The program's helper process for .xls workbooks (see CMakeLists.txt).

#include "database/XlsFile.h"

int main(int argc, char **argv)
{
    return XlsFile::helperMain(argc, argv);
}
