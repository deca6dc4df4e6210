// Zip files for the tests, made and read with libzip: a board's files
// packed as a fab receives them, and members taken out again.
#ifndef TESTS_SUPPORT_ZIPFILES_H
#define TESTS_SUPPORT_ZIPFILES_H

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Writes a zip at path holding each (name, bytes), deflated, names as
// given (folders and all); false when libzip fails.
bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members);

// The bytes of the member called name; false when there is none.
bool ReadZipMember(const std::string& path, const std::string& name, std::string* bytes);

} // namespace testsupport

#endif
