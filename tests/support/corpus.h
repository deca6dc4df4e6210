// Shared test helpers: paths of the source tree, the build's binaries and
// the shared corpus of real board files.
#ifndef TESTS_SUPPORT_CORPUS_H
#define TESTS_SUPPORT_CORPUS_H

#include <string>
#include <vector>

namespace testsupport {

// The directory of the reference corpus (GERBFILT_CORPUS, or ../shared/corpus
// beside the source tree); empty when it is absent.
std::string CorpusDir();
// The directory of the shared whole boards (GERBFILT_BOARDS, or boards/
// beside the corpus, or ../shared/boards beside the source tree); empty
// when it is absent.
std::string BoardsDir();
// Every corpus file path (relative paths from MANIFEST.tsv), empty when absent.
std::vector<std::string> CorpusFiles();
// build/bin/<name>
std::string BinPath(const std::string& name);
// Writes text to a fresh temporary file and returns its path.
std::string WriteTempFile(const std::string& text, const std::string& suffix = ".gbr");
// Runs a shell command; its standard output in *out, exit status returned.
int RunCommand(const std::string& command, std::string* out);

} // namespace testsupport

#endif
