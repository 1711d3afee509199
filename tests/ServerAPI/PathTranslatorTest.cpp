// Normalisation of client paths, alias- and simple-mode translation and the
// reverse mapping of real paths.

#include "ServerAPI/PathTranslator.h"
#include "shared/Common/CharConvert.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

CVirtualDirectory entry(const std::wstring& name, const std::wstring& path, std::int32_t permissions) {
    return CVirtualDirectory(CRootDir(name, path, permissions), false, false);
}

struct NormalizeCase {
    std::wstring current;
    std::wstring input;
    bool ok;
    std::wstring output;
};

TEST(PathTranslatorTest, NormalizeTable) {
    const std::vector<NormalizeCase> cases = {
        {L"/docs", L"a\\b\\\\c\\", true, L"/docs/a/b/c"},
        {L"/docs", L".", true, L"/docs"},
        {L"/docs", L"..", true, L"/"},
        {L"/docs", L"../..", false, L""},
        {L"/docs", L"", true, L"/docs"},
        {L"/docs", L"/", true, L"/"},
        {L"/", L"x", true, L"/x"},
        {L"/", L"//a///b//", true, L"/a/b"},
        {L"/", L"/a/b/../c", true, L"/a/c"},
        {L"/", L"/a/b/c/...", true, L"/a"},
        {L"/", L"/a/...", false, L""},
        {L"/", L"/..", false, L""},
        {L"/", L"/a/..b", true, L"/a/..b"},
        {L"/", L"/a/./b/.", true, L"/a/b"},
        {L"/", L"/A/B", true, L"/A/B"},
        {L"/a/b", L"../../..", false, L""},
        {L"/a/b", L"../c/./d/", true, L"/a/c/d"},
        {L"/", L"/.", true, L"/"},
    };
    CPathTranslator translator;
    for (const NormalizeCase& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.current) + " + " + convert::WideToUtf8(c.input));
        translator.currentDirectory = c.current;
        std::wstring output = L"untouched";
        EXPECT_EQ(translator.normalizeVirtualPath(c.input, output), c.ok);
        EXPECT_EQ(output, c.ok ? c.output : L"untouched");
    }

    std::wstring withNul = L"/docs";
    withNul += L'\0';
    std::wstring output;
    EXPECT_FALSE(translator.normalizeVirtualPath(withNul, output));
}

struct TranslateCase {
    std::wstring input;
    std::int32_t status;
    std::wstring virtualPath;
    std::wstring realPath;
    std::int32_t mask;
    bool isDirectoryRoot;
    bool isVirtualRoot;
};

void expectTranslation(const CPathTranslator& translator, const TranslateCase& c) {
    SCOPED_TRACE(convert::WideToUtf8(c.input));
    const CTranslatedPath result = translator.translatePath(c.input);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.virtualPath, c.virtualPath);
    EXPECT_EQ(result.realPath, c.realPath);
    EXPECT_EQ(result.directory.permissions, c.mask);
    EXPECT_EQ(result.isDirectoryRoot, c.isDirectoryRoot);
    EXPECT_EQ(result.isVirtualRoot, c.isVirtualRoot);
}

TEST(PathTranslatorTest, AliasModeTable) {
    CPathTranslator translator;
    translator.directories = {
        entry(L"Docs", L"/srv/data/docs", 0x41),
        entry(L"Pub", L"/srv/pub/", 0x43),
        entry(L"Top", L"/", 0x20),
        entry(L"docs", L"/srv/other", 0x1),   // loses to the earlier Docs
        entry(L"Rel", L"srv/relative", 0x1),  // relative: maps nothing
        entry(L"Blank", L"", 0x1),            // empty: maps nothing
    };
    constexpr std::int32_t M = CTranslatedPath::kMatched;
    constexpr std::int32_t R = CTranslatedPath::kVirtualRoot;
    constexpr std::int32_t I = CTranslatedPath::kInvalid;
    const std::vector<TranslateCase> cases = {
        {L"/docs/x.txt", M, L"/docs/x.txt", L"/srv/data/docs/x.txt", 0x41, false, false},
        {L"/DOCS/Sub/X.TXT", M, L"/DOCS/Sub/X.TXT", L"/srv/data/docs/Sub/X.TXT", 0x41, false, false},
        {L"/PUB", M, L"/PUB", L"/srv/pub", 0x43, true, false},
        {L"/Pub/", M, L"/Pub", L"/srv/pub", 0x43, true, false},
        {L"/Pub//a//b/", M, L"/Pub/a/b", L"/srv/pub/a/b", 0x43, false, false},
        {L"\\Pub\\a", M, L"/Pub/a", L"/srv/pub/a", 0x43, false, false},
        {L"/Top/etc", M, L"/Top/etc", L"/etc", 0x20, false, false},
        {L"/Top", M, L"/Top", L"/", 0x20, true, false},
        {L"/Docs/a/../../Pub/f", M, L"/Pub/f", L"/srv/pub/f", 0x43, false, false},
        {L"/", R, L"/", L"", 0, true, true},
        {L"", R, L"/", L"", 0, true, true},
        {L"/Docs/..", R, L"/", L"", 0, true, true},
        {L"/other/x", I, L"/other/x", L"", 0, false, false},
        {L"/Docs/../..", I, L"", L"", 0, false, false},
        {L"/Docs/...", I, L"", L"", 0, false, false},
        {L"/Rel/x", I, L"/Rel/x", L"", 0, false, false},
        {L"/Blank/etc/passwd", I, L"/Blank/etc/passwd", L"", 0, false, false},
        {L"/Docsx", I, L"/Docsx", L"", 0, false, false},
    };
    for (const TranslateCase& c : cases)
        expectTranslation(translator, c);

    // The matched entry is copied out whole.
    const CTranslatedPath result = translator.translatePath(L"/docs");
    EXPECT_EQ(result.directory.name, L"Docs");
    EXPECT_EQ(result.directory.path, L"/srv/data/docs");

    // A relative path is taken below the current directory.
    translator.currentDirectory = L"/Docs/sub";
    expectTranslation(translator, {L"../Pub/../Docs/a", M, L"/Docs/Docs/a", L"/srv/data/docs/Docs/a", 0x41,
                                   false, false});
    expectTranslation(translator, {L"f.txt", M, L"/Docs/sub/f.txt", L"/srv/data/docs/sub/f.txt", 0x41, false,
                                   false});
}

TEST(PathTranslatorTest, SimpleModeTable) {
    CPathTranslator translator;
    translator.isSimpleDirectoryMode = true;
    translator.directories = {entry(L"Home", L"/srv/home/", 0x63), entry(L"Other", L"/srv/other", 0x1)};
    constexpr std::int32_t M = CTranslatedPath::kMatched;
    constexpr std::int32_t I = CTranslatedPath::kInvalid;
    const std::vector<TranslateCase> cases = {
        {L"/", M, L"/", L"/srv/home", 0x63, true, true},
        {L"/a/b", M, L"/a/b", L"/srv/home/a/b", 0x63, false, false},
        {L"/Home", M, L"/Home", L"/srv/home/Home", 0x63, false, false}, // names play no part
        {L"/Other/x", M, L"/Other/x", L"/srv/home/Other/x", 0x63, false, false},
        {L"a//b/", M, L"/a/b", L"/srv/home/a/b", 0x63, false, false},
        {L"/..", I, L"", L"", 0, false, false},
    };
    for (const TranslateCase& c : cases)
        expectTranslation(translator, c);

    translator.directories.clear();
    expectTranslation(translator, {L"/a", I, L"", L"", 0, false, false});

    // A first entry without an absolute path maps nothing.
    translator.directories = {entry(L"Home", L"", 0x63), entry(L"Other", L"/srv/other", 0x1)};
    expectTranslation(translator, {L"/etc/passwd", I, L"/etc/passwd", L"", 0, false, false});
}

TEST(PathTranslatorTest, AMatchedPathKnowsTheRootItLiesBeneath) {
    struct RootCase {
        bool simple;
        std::wstring input;
        std::wstring root;
        std::wstring below;
    };
    const std::vector<RootCase> cases = {
        {false, L"/docs/x.txt", L"/srv/data/docs", L"x.txt"},
        {false, L"/DOCS/Sub/../a/b", L"/srv/data/docs", L"a/b"},
        {false, L"/Pub/", L"/srv/pub", L""},
        {false, L"/Top/etc/passwd", L"/", L"etc/passwd"},
        {true, L"/", L"/srv/data/docs", L""},
        {true, L"\\a\\b", L"/srv/data/docs", L"a/b"},
    };
    CPathTranslator translator;
    translator.directories = {entry(L"Docs", L"/srv/data/docs", 0x41), entry(L"Pub", L"/srv/pub/", 0x43),
                              entry(L"Top", L"/", 0x20)};
    for (const RootCase& c : cases) {
        SCOPED_TRACE(convert::WideToUtf8(c.input) + (c.simple ? " (simple)" : " (alias)"));
        translator.isSimpleDirectoryMode = c.simple;
        const CTranslatedPath result = translator.translatePath(c.input);
        ASSERT_EQ(result.status, CTranslatedPath::kMatched);
        EXPECT_EQ(result.rooted.root(), c.root);
        EXPECT_EQ(result.rooted.pathBelowRoot(), c.below);
        EXPECT_EQ(result.rooted.realPath(), result.realPath);
    }

    // The alias-mode root and a path no entry covers have no root: every
    // operation on them is refused.
    translator.isSimpleDirectoryMode = false;
    for (const std::wstring input : {L"/", L"/nothing/here"}) {
        struct statx status {};
        EXPECT_EQ(translator.translatePath(input).rooted.status(status), EINVAL) << convert::WideToUtf8(input);
    }
}

TEST(PathTranslatorTest, ReverseMappingMatchesAtSeparatorsAndPrefersTheLongestEntry) {
    CPathTranslator translator;
    translator.directories = {
        entry(L"Ftp", L"/srv/ftp", 0),
        entry(L"Ftp2", L"/srv/ftp2/", 0),
        entry(L"Nested", L"/srv/ftp/deep", 0),
        entry(L"Blank", L"", 0),
        entry(L"Rel", L"srv", 0),
    };
    struct Case {
        std::wstring real;
        bool ok;
        std::wstring virtualPath;
    };
    const std::vector<Case> aliasCases = {
        {L"/srv/ftp/unq1.tmp", true, L"/Ftp/unq1.tmp"},
        {L"/srv/ftp2/x", true, L"/Ftp2/x"},   // not /Ftp followed by 2/x
        {L"/srv/ftp2", true, L"/Ftp2"},
        {L"/srv/ftp", true, L"/Ftp"},
        {L"/srv/ftp/deep/a/b", true, L"/Nested/a/b"},
        {L"/srv/ftp/deeper", true, L"/Ftp/deeper"},
        {L"/srv/ftpx", false, L"untouched"},
        {L"/etc/passwd", false, L"untouched"},
        {L"srv/x", false, L"untouched"},
    };
    for (const Case& c : aliasCases) {
        SCOPED_TRACE(convert::WideToUtf8(c.real));
        std::wstring out = L"untouched";
        EXPECT_EQ(translator.getVirtualPathOfRealPath(c.real, out), c.ok);
        EXPECT_EQ(out, c.virtualPath);
        if (c.ok) { // and the forward translation leads back to the same real path
            EXPECT_EQ(translator.translatePath(out).realPath, c.real);
        }
    }

    translator.isSimpleDirectoryMode = true;
    const std::vector<Case> simpleCases = {
        {L"/srv/ftp/unq1.tmp", true, L"/unq1.tmp"},
        {L"/srv/ftp", true, L"/"},
        {L"/srv/ftp/deep/a", true, L"/deep/a"}, // only the first entry is the root
        {L"/srv/ftp2/x", false, L"untouched"},
    };
    for (const Case& c : simpleCases) {
        SCOPED_TRACE(convert::WideToUtf8(c.real));
        std::wstring out = L"untouched";
        EXPECT_EQ(translator.getVirtualPathOfRealPath(c.real, out), c.ok);
        EXPECT_EQ(out, c.virtualPath);
    }

    // The file-system root as an entry covers every absolute path.
    translator.directories = {entry(L"All", L"/", 0)};
    std::wstring out;
    ASSERT_TRUE(translator.getVirtualPathOfRealPath(L"/var/x", out));
    EXPECT_EQ(out, L"/var/x");
    translator.isSimpleDirectoryMode = false;
    ASSERT_TRUE(translator.getVirtualPathOfRealPath(L"/var/x", out));
    EXPECT_EQ(out, L"/All/var/x");
    ASSERT_TRUE(translator.getVirtualPathOfRealPath(L"/", out));
    EXPECT_EQ(out, L"/All");

    translator.directories = {entry(L"Blank", L"", 0)};
    out = L"untouched";
    EXPECT_FALSE(translator.getVirtualPathOfRealPath(L"/anything", out));
    EXPECT_EQ(out, L"untouched");
}

TEST(PathTranslatorTest, CopyKeepsAndMoveEmptiesTheList) {
    CPathTranslator translator;
    translator.currentDirectory = L"/Docs";
    translator.isSimpleDirectoryMode = true;
    translator.directories = {entry(L"Docs", L"/srv/docs", 1), entry(L"Pub", L"/srv/pub", 2)};

    CPathTranslator copy(translator);
    EXPECT_EQ(copy.directories.size(), 2u);
    EXPECT_EQ(translator.directories.size(), 2u);
    EXPECT_EQ(copy.currentDirectory, L"/Docs");

    CPathTranslator moved(std::move(copy));
    EXPECT_EQ(moved.directories.size(), 2u);
    EXPECT_TRUE(copy.directories.empty()); // NOLINT(bugprone-use-after-move): the move empties it
    EXPECT_TRUE(moved.isSimpleDirectoryMode);

    CPathTranslator assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.directories.size(), 2u);
    EXPECT_TRUE(moved.directories.empty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(CPathTranslator().currentDirectory, L"/");
}

} // namespace
