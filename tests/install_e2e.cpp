// The Debian package end to end: the source package's facts, the built package's dependencies and
// contents once installed, Debian's checker on all that dpkg-buildpackage made, and the installed
// zorvi run on a private X server.
//
// It installs into a scratch root with dpkg-deb, or, with VIEWER_INSTALL_SYSTEM=1 as root (CI),
// for real with apt-get, which also shows that the package's dependencies can be met.
#include "tests/e2e.h"
#include "tests/deb822.h"

#include "packaging/metadata.h"
#include "raster/image.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace e2e;
using namespace xharness;

struct result {
    bool ended = false;
    int status = -1;
    std::string out, err;
};

// Runs a tool to its end and collects what it wrote.
result run_tool(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {}) {
    const process p = run(argv, 120, env, "tool");
    result r;
    r.ended = !p.timed_out;
    if (r.ended && WIFEXITED(*p.status)) r.status = WEXITSTATUS(*p.status);
    r.out = p.output();
    r.err = p.errors();
    return r;
}

std::string quoted(const std::vector<std::string> &argv) {
    std::string s;
    for (const auto &a : argv) s += (s.empty() ? "" : " ") + a;
    return s;
}

#define ASSERT_RUNS(r, argv)         \
    const result r = run_tool(argv); \
    ASSERT_EQ(r.status, 0) << quoted(argv) << (r.ended ? "" : " did not end") << "\n" << r.out << r.err

// The .changes dpkg-buildpackage wrote in PACKAGE_DIR, the one there ("" when there is none).
std::string changes_file() {
    std::vector<std::string> found;
    if (DIR *dir = opendir(PACKAGE_DIR)) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 8 && name.compare(name.size() - 8, 8, ".changes") == 0)
                found.push_back(std::string(PACKAGE_DIR) + "/" + name);
        }
        closedir(dir);
    }
    return found.size() == 1 ? found[0] : "";
}

// The programs' package as the .changes names it among the files of the upload: the .deb of the
// package called kName (beside it, their debug symbols' kName-dbgsym). "" when there is none.
std::string built_deb() {
    const std::string changes = changes_file();
    if (changes.empty()) return "";
    const auto fields = paragraphs(slurp(changes));
    if (fields.empty() || !fields[0].count("Files")) return "";
    const std::string prefix = std::string(metadata::kName) + "_";
    for (const std::string &l : lines(fields[0].at("Files"))) {
        const std::string file = l.substr(l.rfind(' ') + 1);
        if (file.rfind(prefix, 0) == 0 && file.size() > 4 && file.compare(file.size() - 4, 4, ".deb") == 0)
            return std::string(PACKAGE_DIR) + "/" + file;
    }
    return "";
}

// The package's description as Debian writes it: the synopsis, then the long description with each
// line indented by one space.
std::string debian_description() {
    std::string want = metadata::kSummary;
    for (const std::string &l : lines(metadata::kDescription)) want += "\n " + l;
    return want;
}

// The first entry of a Debian changelog: its first line, and its trailer (who made it, and when).
void check_top_entry(const std::string &changelog, const std::string &where) {
    const std::vector<std::string> entries = lines(changelog);
    ASSERT_FALSE(entries.empty()) << where << " is empty";
    EXPECT_EQ(entries[0].rfind(std::string(metadata::kName) + " (" + metadata::kVersion + ") ", 0), 0u)
        << "the newest entry of " << where << " is not for this version: " << entries[0];
    // The entry ends at its first trailer line, which names who made it.
    const auto trailer =
        std::find_if(entries.begin(), entries.end(), [](const std::string &l) { return l.rfind(" -- ", 0) == 0; });
    ASSERT_NE(trailer, entries.end()) << where << ":\n" << changelog;
    EXPECT_EQ(trailer->rfind(" -- " + std::string(metadata::kContact) + "  ", 0), 0u) << where << ": " << *trailer;
}

// Installs the package once for all the tests: where it went, or why it could not.
struct installed {
    std::string deb, root, failure;
};
const installed &install() {
    static const installed done = [] {
        installed i;
        i.deb = built_deb();
        if (i.deb.empty()) {
            i.failure = "no " + std::string(metadata::kName) + " package in " PACKAGE_DIR;
            return i;
        }
        const char *system = std::getenv("VIEWER_INSTALL_SYSTEM");
        std::vector<std::string> argv;
        if (system && std::string(system) == "1" && geteuid() == 0) {
            i.root = "/";
            argv = {"apt-get", "install", "--reinstall", "-y", "-q", i.deb};
        } else {
            i.root = scratch() + "/root";
            argv = {"dpkg-deb", "-x", i.deb, i.root};
        }
        const result r = run_tool(argv, {{"DEBIAN_FRONTEND", "noninteractive"}});
        if (r.status != 0) i.failure = quoted(argv) + " failed:\n" + r.out + r.err;
        return i;
    }();
    return done;
}

std::string under(const std::string &root, const std::string &path) { return root == "/" ? path : root + path; }

// Text as it stands in XML.
std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        const installed &i = install();
        ASSERT_EQ(i.failure, "");
        deb = i.deb;
        root = i.root;
    }
    std::string deb, root;
};

// ---- what the package says and holds ----

// The owning package of each library the programs link directly, asked of dpkg, must be among the
// package's dependencies: then installing the package brings every library the programs load.
TEST_F(Package, DependsOnThePackagesOfTheLibrariesTheProgramsLink) {
    std::set<std::string> depends;
    std::map<std::string, std::string> owners;  // soname -> the package dpkg says holds its file
    {
        ASSERT_RUNS(r, (std::vector<std::string>{"dpkg-deb", "-f", deb, "Depends"}));
        std::string name;
        bool in_name = true;
        for (char c : r.out + ",") {
            if (c == ',' || c == '|') {
                if (!name.empty()) depends.insert(name);
                name.clear();
                in_name = true;
            } else if (c == ' ' || c == '(' || c == '\n') {
                in_name = name.empty();
            } else if (in_name) {
                name += c;
            }
        }
    }
    for (const char *program : {"quelmo", "zorvi"}) {
        SCOPED_TRACE(program);
        const std::string installed_program = under(root, std::string("/usr/games/") + program);
        ASSERT_RUNS(needed, (std::vector<std::string>{"readelf", "-d", installed_program}));
        ASSERT_RUNS(ldd, (std::vector<std::string>{"ldd", installed_program}));
        int libraries = 0;
        for (const std::string &l : lines(needed.out)) {
            const size_t open = l.find("Shared library: ["), close = l.rfind(']');
            if (open == std::string::npos) continue;
            const std::string soname = l.substr(open + 17, close - open - 17);
            // ldd: "\tsoname => /path (0x...)"
            std::string path;
            for (const std::string &m : lines(ldd.out)) {
                const size_t arrow = m.find(" => ");
                if (arrow == std::string::npos) continue;
                const size_t start = m.find_first_not_of(" \t");
                if (m.substr(start, arrow - start) == soname) path = m.substr(arrow + 4, m.find(" (") - arrow - 4);
            }
            ASSERT_FALSE(path.empty()) << soname << " not resolved by ldd";
            // Debian merges /lib into /usr/lib, and dpkg knows each file by one of the two.
            std::string owner;
            for (const std::string &p : {path, path.rfind("/usr/", 0) == 0 ? path.substr(4) : "/usr" + path}) {
                const result s = run_tool({"dpkg-query", "-S", p});
                if (s.status == 0) owner = s.out.substr(0, s.out.find_first_of(":,"));
                if (!owner.empty()) break;
            }
            ASSERT_FALSE(owner.empty()) << "no package owns " << path;
            EXPECT_TRUE(depends.count(owner)) << soname << " comes from " << owner << ", which is not a dependency";
            owners[soname] = owner;
            ++libraries;
        }
        EXPECT_GE(libraries, 4) << "readelf found too few libraries";
    }
    // The three the programs are built on: each is linked, and the package holding it here is one of
    // Debian's names for it and a dependency. The name is the one dpkg gives the linked file, since
    // it differs between releases: Debian 13 renamed the Allegro libraries' packages when their ABI
    // moved to a 64-bit time_t (liballegro4.4 became liballegro4.4t64).
    const struct {
        const char *soname;
        std::set<std::string> names;
    } kBuiltOn[] = {
        {"liballeg.so.4.4", {"liballegro4.4", "liballegro4.4t64"}},
        {"liballeggl.so.4.4", {"liballeggl4.4", "liballeggl4.4t64"}},
        {"libGL.so.1", {"libgl1"}},
    };
    for (const auto &lib : kBuiltOn) {
        SCOPED_TRACE(lib.soname);
        const auto owner = owners.find(lib.soname);
        ASSERT_NE(owner, owners.end()) << "the programs do not link " << lib.soname;
        EXPECT_TRUE(lib.names.count(owner->second)) << lib.soname << " is held by " << owner->second;
        EXPECT_TRUE(depends.count(owner->second)) << owner->second << " is not a dependency";
    }
}

TEST_F(Package, InstallsTheProgramsTheirManualPageAndTheirPlaceInTheMenu) {
    ASSERT_RUNS(files, (std::vector<std::string>{"dpkg-deb", "-c", deb}));
    std::vector<std::string> paths;
    for (const std::string &l : lines(files.out)) {
        if (l.empty() || l[0] == 'd') continue;  // directories
        const size_t at = l.find(" ./");
        paths.push_back(l.substr(at + 2));
    }
    std::sort(paths.begin(), paths.end());
    const std::string id = metadata::kAppId, doc = std::string("/usr/share/doc/") + metadata::kName;
    EXPECT_EQ(paths,
              (std::vector<std::string>{
                  "/usr/games/quelmo", "/usr/games/zorvi", "/usr/share/applications/" + id + ".desktop",
                  doc + "/changelog.gz", doc + "/copyright", "/usr/share/icons/hicolor/128x128/apps/" + id + ".png",
                  "/usr/share/icons/hicolor/256x256/apps/" + id + ".png",
                  "/usr/share/icons/hicolor/48x48/apps/" + id + ".png", "/usr/share/man/man6/quelmo.6.gz -> zorvi.6.gz",
                  "/usr/share/man/man6/zorvi.6.gz", "/usr/share/metainfo/" + id + ".metainfo.xml"}));

    for (const char *program : {"quelmo", "zorvi"}) {
        struct stat st;
        const std::string bin = under(root, std::string("/usr/games/") + program);
        ASSERT_EQ(stat(bin.c_str(), &st), 0) << bin;
        EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111) << bin << " is not executable by all";

        // The page under both names, rendered as plain text with all warnings on, unhyphenated and
        // in lines long enough that no message is broken.
        const std::string page = under(root, std::string("/usr/share/man/man6/") + program + ".6.gz");
        const std::string render = "gzip -dc \"$0\" | groff -man -Tascii -ww -rHY=0 -rLL=1000n -P-c -P-b -P-u";
        ASSERT_RUNS(text, (std::vector<std::string>{"sh", "-c", render, page}));
        EXPECT_EQ(text.err, "") << page;
        for (const char *want : {"quelmo, zorvi", "Esc", "OPTIONS", "EXIT STATUS", "DIAGNOSTICS",
                                 "cannot set a 640x480 full-screen OpenGL mode", "SIGKILL", "xrandr -s 0"})
            EXPECT_NE(text.out.find(want), std::string::npos) << page << " does not say " << want;
        // The package's facts: the summary on the NAME line (its first letter lowered there to go on
        // from "quelmo, zorvi -"), the menu entry's title, and the package and version in the footer.
        const std::string summary = metadata::kSummary, lead = "quelmo, zorvi - ";
        std::string named;
        for (const std::string &l : lines(text.out))
            if (l.find(lead) != std::string::npos) named = l.substr(l.find(lead) + lead.size());
        std::string lowered = summary;
        lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
        EXPECT_TRUE(named == summary || named == lowered) << page << " NAME says \"" << named << "\"";
        for (const std::string &want :
             {std::string(metadata::kTitle), std::string(metadata::kName) + " " + metadata::kVersion})
            EXPECT_NE(text.out.find(want), std::string::npos) << page << " does not say " << want;
    }
}

// Debian's own checker on everything the build made, as the archive checks an upload: the .changes
// names the source package and the binary ones (the programs' and their debug symbols'). No error
// and no warning; informational tags are allowed. One warning is about lintian rather than the
// package: newer-standards-version says that the package follows a newer Debian policy than this
// lintian knows of (Debian 12's knows 4.6.2; the package follows 13's), and it is let through only
// as that, with lintian's own version of the policy older than the package's. Debian 13's lintian
// knows the package's policy and gives no such warning.
TEST_F(Package, LintianFindsNoErrorOrWarningInTheUpload) {
    const std::string changes = changes_file();
    ASSERT_NE(changes, "") << "no .changes in " PACKAGE_DIR;
    const std::string control = slurp(SOURCE_DIR "/debian/control");
    const std::string standards = paragraphs(control).at(0)["Standards-Version"];
    ASSERT_NE(standards, "");
    // Debian 12's lintian leaves files of its own in TMPDIR: into the test's scratch folder with them.
    const std::string tmp = scratch() + "/lintian";
    mkdir(tmp.c_str(), 0700);
    const result r = run_tool({"lintian", "--tag-display-limit", "0", changes}, {{"TMPDIR", tmp}});
    ASSERT_TRUE(r.ended) << "lintian did not end";
    ASSERT_NE(r.status, -1) << r.err;
    std::string complaints;
    const std::string older_lintian = " source: newer-standards-version " + standards + " (current is ";
    for (const std::string &l : lines(r.out + r.err)) {
        if (l.rfind("E: ", 0) != 0 && l.rfind("W: ", 0) != 0) continue;
        const size_t at = l.find(older_lintian);
        if (at != std::string::npos && l.rfind("W: " + std::string(metadata::kName), 0) == 0) {
            const std::string current = l.substr(at + older_lintian.size(), l.size() - at - older_lintian.size() - 1);
            const result newer = run_tool({"dpkg", "--compare-versions", standards, "gt", current});
            if (newer.status == 0) continue;
        }
        complaints += l + "\n";
    }
    EXPECT_EQ(complaints, "") << "lintian " << changes;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The upload holds the source package and both binary ones: the programs' and the debug symbols
// that debhelper strips from them.
TEST_F(Package, UploadHoldsTheSourceTheProgramsAndTheirDebugSymbols) {
    const std::string changes = changes_file();
    ASSERT_NE(changes, "") << "no .changes in " PACKAGE_DIR;
    const std::string name = metadata::kName, version = metadata::kVersion;
    const auto fields = paragraphs(slurp(changes));
    ASSERT_EQ(fields.size(), 1u) << changes;
    EXPECT_EQ(fields[0].at("Source"), name);
    EXPECT_EQ(fields[0].at("Binary"), name + " " + name + "-dbgsym");
    std::set<std::string> files;
    for (const std::string &l : lines(fields[0].at("Files")))
        if (!l.empty()) files.insert(l.substr(l.rfind(' ') + 1));
    const std::string programs = deb.substr(deb.rfind('/') + 1);
    for (const std::string &want : {name + "_" + version + ".dsc", name + "_" + version + ".tar.xz", programs,
                                    name + "-dbgsym" + programs.substr(name.size())})
        EXPECT_TRUE(files.count(want)) << changes << " does not list " << want;
}

// The package's control fields, its copyright file and its changelog state the facts the build was
// given: the copyright file and the changelog are the source package's, and the changelog's newest
// entry is for this version.
TEST_F(Package, ControlFieldsCopyrightAndChangelogStateThePackagesFacts) {
    const std::map<std::string, std::string> fields = {{"Package", metadata::kName},
                                                       {"Version", metadata::kVersion},
                                                       {"Maintainer", metadata::kContact},
                                                       {"Homepage", metadata::kHomepage}};
    for (const auto &[field, value] : fields) {
        ASSERT_RUNS(r, (std::vector<std::string>{"dpkg-deb", "-f", deb, field}));
        EXPECT_EQ(r.out, value + "\n") << field;
    }
    // The synopsis, then the long description with each line indented by one space.
    ASSERT_RUNS(description, (std::vector<std::string>{"dpkg-deb", "-f", deb, "Description"}));
    EXPECT_EQ(description.out, debian_description() + "\n");

    const std::string doc = under(root, std::string("/usr/share/doc/") + metadata::kName);
    const std::string copyright = slurp(doc + "/copyright");
    for (const std::string &line :
         {"Upstream-Name: " + std::string(metadata::kName), "Upstream-Contact: " + std::string(metadata::kContact)})
        EXPECT_NE(copyright.find("\n" + line + "\n"), std::string::npos) << copyright << "has no line " << line;
    EXPECT_EQ(copyright, slurp(SOURCE_DIR "/debian/copyright"));

    ASSERT_RUNS(changelog, (std::vector<std::string>{"gzip", "-dc", doc + "/changelog.gz"}));
    check_top_entry(changelog.out, doc + "/changelog.gz");
    EXPECT_EQ(changelog.out, slurp(SOURCE_DIR "/debian/changelog"))
        << "the installed changelog is not debian/changelog";
}

// The desktop entry and the AppStream metadata pass their checkers, and the icons are pictures of
// the sizes their folders name, drawn on a transparent ground.
TEST_F(Package, MenuEntryMetadataAndIconsAreValid) {
    const std::string id = metadata::kAppId;
    const std::string desktop = under(root, "/usr/share/applications/" + id + ".desktop");
    ASSERT_RUNS(entry, (std::vector<std::string>{"desktop-file-validate", desktop}));
    EXPECT_EQ(entry.out + entry.err, "") << desktop;
    const std::string text = slurp(desktop);
    EXPECT_NE(text.find("\nExec=zorvi\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=" + id + "\n"), std::string::npos) << text;
    for (const char *want : {"whole screen", "Esc"}) EXPECT_NE(text.find(want), std::string::npos) << want;
    for (const std::string &want :
         {"\nName=" + std::string(metadata::kTitle) + "\n", "\nComment=" + std::string(metadata::kSummary) + "\n"})
        EXPECT_NE(text.find(want), std::string::npos) << text << "has no line " << want;

    const std::string metainfo = under(root, "/usr/share/metainfo/" + id + ".metainfo.xml");
    ASSERT_RUNS(meta, (std::vector<std::string>{"appstreamcli", "validate", "--no-net", "--no-color", metainfo}));
    for (const std::string &l : lines(meta.out)) EXPECT_FALSE(l.rfind("E: ", 0) == 0 || l.rfind("W: ", 0) == 0) << l;
    const std::string xml = slurp(metainfo);
    // AppStream 1.0's developer block (Debian 12's 0.16 validator does not know it, so it is checked
    // here) and the homepage that 1.0 asks for.
    for (const std::string &want :
         {"<id>" + id + "</id>", "<project_license>" + escaped(metadata::kLicense) + "</project_license>",
          "<launchable type=\"desktop-id\">" + id + ".desktop</launchable>",
          "<name>" + escaped(metadata::kTitle) + "</name>", "<summary>" + escaped(metadata::kSummary) + "</summary>",
          "<developer id=\"" + escaped(metadata::kDeveloperId) + "\">\n    <name>" + escaped(metadata::kDeveloper) +
              "</name>",
          "<url type=\"homepage\">" + escaped(metadata::kHomepage) + "</url>",
          "<release version=\"" + escaped(metadata::kVersion) + "\""})
        EXPECT_NE(xml.find(want), std::string::npos) << want;
    EXPECT_EQ(xml.find("<developer_name>"), std::string::npos) << "AppStream 1.0 replaced developer_name";

    for (int size : {48, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string icon = under(root, "/usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                                                 std::to_string(size) + "/apps/" + id + ".png");
        int w = 0, h = 0;
        const std::vector<uint8_t> rgba = raster::read_png(icon, w, h);
        ASSERT_FALSE(rgba.empty()) << icon << " is not a PNG";
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(size, size));
        int clear = 0, solid = 0;
        for (size_t at = 3; at < rgba.size(); at += 4) clear += rgba[at] == 0, solid += rgba[at] == 255;
        // The ray fills a good part of the square, and its ground is transparent.
        EXPECT_GT(solid, size * size / 5);
        EXPECT_GT(clear, size * size / 5);
        EXPECT_EQ(rgba[3], 0) << "the corner is not transparent";
    }
}

// ---- the source package ----

// What debian/ must state as text of its own agrees with the top CMakeLists.txt: debian/control's
// names, maintainer, homepage and description, and debian/changelog's newest entry, which must be
// for the project's version. The fixture of a wrong fact: any edit to one side alone.
TEST(SourcePackage, StatesTheProjectsFacts) {
    const std::string control_path = SOURCE_DIR "/debian/control";
    const auto control = paragraphs(slurp(control_path));
    ASSERT_EQ(control.size(), 2u) << control_path << ": a source paragraph and one binary package";
    const auto &source = control[0], &binary = control[1];
    const std::map<std::string, std::string> wants[] = {
        {{"Source", metadata::kName},
         {"Maintainer", metadata::kContact},
         {"Homepage", metadata::kHomepage},
         {"Rules-Requires-Root", "no"}},
        {{"Package", metadata::kName}, {"Description", debian_description()}},
    };
    for (int k = 0; k < 2; ++k)
        for (const auto &[field, value] : wants[k]) {
            const auto at = control[k].find(field);
            ASSERT_NE(at, control[k].end()) << control_path << " has no " << field;
            EXPECT_EQ(at->second, value) << control_path << ": " << field;
        }
    EXPECT_NE(source.at("Build-Depends").find("debhelper-compat (= 13)"), std::string::npos);
    EXPECT_EQ(binary.count("Version"), 0u) << "the version is debian/changelog's";

    check_top_entry(slurp(SOURCE_DIR "/debian/changelog"), "debian/changelog");
}

// ---- the installed program ----

class InstalledZorvi : public OnDummyXorg {
  protected:
    void SetUp() override {
        const installed &i = install();
        ASSERT_EQ(i.failure, "");
        root = i.root;
        OnDummyXorg::SetUp();
    }
    std::string zorvi() const { return under(root, "/usr/games/zorvi"); }
    std::string root;
};

TEST_F(InstalledZorvi, RunsFullScreenAndEndsWithEsc) { expect_run_ends_with_escape(zorvi()); }

// The manual page's advice for a run killed outright, which cannot restore the mode itself.
TEST_F(InstalledZorvi, AfterSigkillTheManualPagesCommandBringsTheDesktopBack) {
    process p = start(zorvi());
    ASSERT_TRUE(wait_for_model(*view, p)) << describe(p);
    kill(p.pid, SIGKILL);
    ASSERT_TRUE(wait_for_exit(p, 10));
    ASSERT_EQ(view->mode(), kViewerMode) << "SIGKILL left nothing to restore";
    ASSERT_RUNS(r, (std::vector<std::string>{"xrandr", "-display", server->name, "-s", "0"}));
    // The server applies the change asynchronously.
    wait_until(2, 50, [&] { return view->mode() == desktop_mode(); });
    EXPECT_EQ(view->mode(), desktop_mode());
}

}  // namespace
