/*
 * Packs byte strings into a new zip and unpacks one member by name. Writing only queues the
 * members; zip_close compresses them and creates the file.
 */
#include "support/zipfiles.h"

#include <zip.h>

#include <cstdio>

namespace testsupport {

bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    // ZIP_EXCL refuses an existing file, so an old one has to go first.
    std::remove(path.c_str());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) return false;
    // the bytes stay in members until zip_close has written them
    for (const auto& member : members) {
        zip_source_t* source = zip_source_buffer(archive, member.second.data(), member.second.size(), 0);
        if (!source || zip_file_add(archive, member.first.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive owns a source only once zip_file_add succeeds; until then it is freed
            // here.
            if (source) zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

bool ReadZipMember(const std::string& path, const std::string& name, std::string* bytes) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return false;
    bool ok = false;
    if (zip_file_t* file = zip_fopen(archive, name.c_str(), 0)) {
        bytes->clear();
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) bytes->append(buffer, static_cast<size_t>(n));
        // zip_fread ends with 0 at the end of the member and -1 on an error, so a partly read
        // member gives false.
        ok = n == 0;
        zip_fclose(file);
    }
    zip_discard(archive);
    return ok;
}

} // namespace testsupport
