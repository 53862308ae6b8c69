// The program's helper process for .xls workbooks (see CMakeLists.txt).

#include "database/XlsFile.h"

#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
// The address sanitizer maps its shadow memory as data, so the helper's
// limit of data memory cannot be set there. In its place, no one request may
// take more than that memory: FreeXL asks for the cells a sheet claims at
// once, and is refused as it is under the limit, before it builds them.
static_assert(XlsFile::HelperMemory == 128ll * 1024 * 1024, "the most one request may take, in MB below");
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=128";
}
#endif

int main(int argc, char **argv)
{
    return XlsFile::helperMain(argc, argv);
}
