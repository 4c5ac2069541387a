// The one version: the project's VERSION in CMakeLists.txt, and every file of the tree that says
// it (the changelog and the source package's, the metainfo, the manual page, the artefacts README
// names) or takes it from the build (the Windows resources and README.txt, the page and its
// service worker), and the program's --version.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

namespace {

std::string read_source(const std::string& relative_path) {
    std::ifstream file(std::string(PLUMMET_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
    EXPECT_TRUE(file.good()) << relative_path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The first match's first group, or "" (with a failure) when the pattern is not found.
std::string first_group(const std::string& text, const std::string& pattern,
                        const std::string& what) {
    std::smatch match;
    const bool found = std::regex_search(text, match, std::regex(pattern));
    EXPECT_TRUE(found) << what << " has nothing like /" << pattern << "/";
    return found ? match[1].str() : std::string();
}

std::string project_version() {
    return first_group(read_source("CMakeLists.txt"),
                       R"re(project\(plummet VERSION ([0-9]+\.[0-9]+\.[0-9]+)[ )])re",
                       "CMakeLists.txt");
}

TEST(Version, FilesThatCarryItSayTheProjects) {
    struct Case {
        const char* file;
        const char* pattern;  // group 1 is the version written there
    };
    const Case cases[] = {
        {"data/changelog", R"re(^plummet \(([^)]*)\) )re"},
        {"debian/changelog", R"re(^plummet \(([^)-]*)-[0-9]+\) )re"},
        {"data/io.github.plummet.plummet.metainfo.xml", R"re(<release version="([^"]*)")re"},
        {"data/plummet.6", R"re(^\.TH PLUMMET 6 \S+ "plummet ([^"]*)")re"},
    };
    const std::string version = project_version();
    for (const Case& c : cases) {
        EXPECT_EQ(first_group(read_source(c.file), c.pattern, c.file), version) << c.file;
    }
}

// The newest release's date in the metainfo is the day of the changelog's newest entry.
TEST(Version, MetainfoReleaseIsDatedAsTheChangelogEntry) {
    const std::map<std::string, std::string> month_numbers = {
        {"Jan", "01"}, {"Feb", "02"}, {"Mar", "03"}, {"Apr", "04"}, {"May", "05"}, {"Jun", "06"},
        {"Jul", "07"}, {"Aug", "08"}, {"Sep", "09"}, {"Oct", "10"}, {"Nov", "11"}, {"Dec", "12"}};
    const std::string changelog = read_source("data/changelog");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(changelog, match,
                                  std::regex(R"re(\n -- .*  \w{3}, (\d{1,2}) (\w{3}) (\d{4}) )re")))
        << "no trailer line in data/changelog";
    const std::string day = match[1].length() == 1 ? "0" + match[1].str() : match[1].str();
    ASSERT_TRUE(month_numbers.count(match[2].str())) << match[2];
    const std::string date = match[3].str() + "-" + month_numbers.at(match[2].str()) + "-" + day;
    EXPECT_EQ(first_group(read_source("data/io.github.plummet.plummet.metainfo.xml"),
                          R"re(<release version="[^"]*" date="([^"]*)")re", "the metainfo"),
              date);
}

// The source package's newest entry is dated as the game's changelog's, by the same trailer.
TEST(Version, DebianChangelogIsDatedAsTheChangelogEntry) {
    const std::string trailer = R"re(\n( -- .*  \w{3}, \d{1,2} \w{3} \d{4} [0-9:]+ [+-]\d{4})\n)re";
    EXPECT_EQ(first_group(read_source("debian/changelog"), trailer, "debian/changelog"),
              first_group(read_source("data/changelog"), trailer, "data/changelog"));
}

// README names the artefacts as the build names them, with the project's version.
TEST(Version, ReadmeNamesTheArtefactsOfTheProjects) {
    const std::string readme = read_source("README.md");
    const std::regex artefact(R"re(plummet[-_]([0-9]+\.[0-9]+\.[0-9]+)[-_.])re");
    const std::string version = project_version();
    int named = 0;
    for (auto match = std::sregex_iterator(readme.begin(), readme.end(), artefact);
         match != std::sregex_iterator(); ++match, ++named) {
        EXPECT_EQ((*match)[1].str(), version) << "README.md names " << match->str();
    }
    EXPECT_GT(named, 0) << "README.md names no artefact";
}

// Files made from templates take the version from the build and write none of their own.
TEST(Version, TemplatesTakeItFromTheBuild) {
    struct Case {
        const char* file;
        const char* placeholder;
    };
    const Case cases[] = {
        {"data/windows/plummet.rc.in", "@PROJECT_VERSION@"},
        {"data/windows/plummet.rc.in", "@PLUMMET_VERSION_COMMAS@"},
        {"data/windows/plummet.exe.manifest.in", "version=\"@PROJECT_VERSION@.0\""},
        {"data/windows/README.txt", "plummet @PROJECT_VERSION@ for Windows"},
        {"web/index.html", ">plummet @VERSION@<"},
        {"web/sw.js", "const kCache = 'plummet-@VERSION@-@BUILD@';"},
    };
    const std::regex literal_version(R"re(\b[0-9]+\.[0-9]+\.[0-9]+\b)re");
    for (const Case& c : cases) {
        const std::string text = read_source(c.file);
        EXPECT_NE(text.find(c.placeholder), std::string::npos)
            << c.file << " lacks " << c.placeholder;
        std::smatch match;
        EXPECT_FALSE(std::regex_search(text, match, literal_version))
            << c.file << " writes a version of its own: " << match.str();
    }
}

#ifdef PLUMMET_PROGRAM
TEST(Version, ProgramSaysTheProjects) {
    FILE* pipe = popen("\"" PLUMMET_PROGRAM "\" --version", "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256] = {};
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output, "plummet " + project_version() + "\n");
}
#endif

}  // namespace
