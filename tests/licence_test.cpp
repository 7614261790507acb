// LICENSE and debian/copyright, the licence written twice, state the same holder, year and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "harness/process.h"
#include "tests/deb822.h"

namespace {

using xharness::lines;
using xharness::slurp;

// A line without the spaces, tabs and carriage returns at its end, which are no part of what the
// licence says.
std::string trimmed(std::string line) {
    line.erase(line.find_last_not_of(" \t\r") + 1);
    return line;
}

using paragraph = std::map<std::string, std::string>;

// The first of a file's paragraphs for which `is` holds, or nullptr.
template <typename Is>
const paragraph *paragraph_where(const std::vector<paragraph> &all, Is is) {
    const auto at = std::find_if(all.begin(), all.end(), is);
    return at == all.end() ? nullptr : &*at;
}

// A plain install's copyright file is LICENSE; the package's is debian/copyright, which
// dh_installdocs puts in its place. Both are written by hand, so nothing but this keeps them one.
const std::string kLicence = SOURCE_DIR "/LICENSE", kCopyright = SOURCE_DIR "/debian/copyright";

TEST(Licence, DebianCopyrightNamesLicencesHolderAndYear) {
    std::vector<std::string> holders;
    const std::string prefix = "Copyright (c) ";
    for (const std::string &l : lines(slurp(kLicence)))
        if (l.rfind(prefix, 0) == 0) holders.push_back(trimmed(l.substr(prefix.size())));
    ASSERT_EQ(holders.size(), 1u) << kLicence << " should have one line starting \"" << prefix << '"';

    const std::vector<paragraph> all = paragraphs(slurp(kCopyright));
    const paragraph *files =
        paragraph_where(all, [](const paragraph &p) { return p.count("Files") && p.at("Files") == "*"; });
    ASSERT_NE(files, nullptr) << kCopyright << " has no \"Files: *\" paragraph";
    EXPECT_EQ(files->count("Copyright") ? files->at("Copyright") : "(none)", holders[0])
        << "the Copyright: of " << kCopyright << "'s \"Files: *\" against " << kLicence << "'s " << prefix << "line";
    EXPECT_EQ(files->count("License") ? files->at("License") : "(none)", "Expat") << kCopyright << "'s \"Files: *\"";
}

TEST(Licence, DebianCopyrightsExpatTextIsLicencesWordForWord) {
    // LICENSE's text from its permission on: what follows its title and copyright line.
    const std::vector<std::string> licence = lines(slurp(kLicence));
    const auto start = std::find_if(licence.begin(), licence.end(), [](const std::string &l) {
        return l.rfind("Permission is hereby granted", 0) == 0;
    });
    ASSERT_NE(start, licence.end()) << kLicence << " has no line starting \"Permission is hereby granted\"";
    std::vector<std::string> want;
    for (auto l = start; l != licence.end(); ++l) want.push_back(trimmed(*l));

    // The stand-alone License: Expat paragraph's text, unfolded as the copyright format folds it:
    // each line after the field's first has one leading space more, and an empty line is " .".
    const std::vector<paragraph> all = paragraphs(slurp(kCopyright));
    const paragraph *expat = paragraph_where(all, [](const paragraph &p) {
        return !p.count("Files") && p.count("License") && p.at("License").rfind("Expat\n", 0) == 0;
    });
    ASSERT_NE(expat, nullptr) << kCopyright << " has no License: Expat paragraph with the licence's text";
    const std::vector<std::string> folded = lines(expat->at("License"));
    std::vector<std::string> got;
    for (auto l = folded.begin() + 1; l != folded.end(); ++l) {
        const std::string text = trimmed(l->substr(1));
        got.push_back(text == "." ? "" : text);
    }

    // The first line where they part, by its number in LICENSE, rather than every line after it.
    const auto [in_licence, in_copyright] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    if (in_licence == want.end() && in_copyright == got.end()) return;
    const auto shown = [](auto at, auto end) { return at == end ? "(the text has ended)" : '"' + *at + '"'; };
    ADD_FAILURE() << "the licence's text differs at line "
                  << (start - licence.begin()) + (in_licence - want.begin()) + 1 << " of " << kLicence
                  << ":\n  LICENSE:          " << shown(in_licence, want.end())
                  << "\n  debian/copyright: " << shown(in_copyright, got.end());
}

}  // namespace
