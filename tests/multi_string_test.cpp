// Multi-strings: length, copy and search, on buffers that end exactly at the list's final zero.
#include <gtest/gtest.h>

#include <ostream>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <OrboDaredi/QVMultiString.h>

#if defined(__SANITIZE_ADDRESS__)
#define ORBO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBO_TEST_ASAN 1
#endif
#endif

namespace {

typedef std::basic_string<QVWCHAR> Text;
typedef std::basic_string_view<QVWCHAR> TextView;

// A literal's code units, embedded zeros included, without its own terminating zero.
template <std::size_t N>
TextView Units(const QVWCHAR (&literal)[N]) {
  return TextView(literal, N - 1);
}

// A heap block of exactly the code units given, so that under AddressSanitizer
// a read or write one unit past them is caught.
class ExactBuffer {
 public:
  explicit ExactBuffer(TextView units) : m_size(units.size()), m_data(new QVWCHAR[units.size()]) {
    for (std::size_t i = 0; i < m_size; ++i) m_data[i] = units[i];
  }
  QVWCHAR* get() const { return m_data.get(); }
  std::size_t size() const { return m_size; }
  TextView view() const { return {m_data.get(), m_size}; }

 private:
  std::size_t m_size;
  std::unique_ptr<QVWCHAR[]> m_data;
};

// A pattern in a block that holds its characters and its zero, nothing more.
ExactBuffer Pattern(TextView text) {
  Text units(text);
  units.push_back(0);
  return ExactBuffer(units);
}

// The list of these entries, each with its zero, then the final zero.
Text ListOf(const std::vector<Text>& entries) {
  Text units;
  for (const auto& entry : entries) {
    units += entry;
    units.push_back(0);
  }
  units.push_back(0);
  return units;
}

TEST(ExactBufferHarness, ReadOnePastTheEndIsCaught) {
#if defined(ORBO_TEST_ASAN)
  // The other tests rely on this: a function that reads past the list's
  // final zero must fail under AddressSanitizer, not pass by luck.
  ExactBuffer list(Units(QV_T("a\0\0")));
  EXPECT_DEATH(
      {
        volatile QVWCHAR past = list.get()[list.size()];
        (void)past;
      },
      "heap-buffer-overflow");
#else
  GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

// ---- QV_MStrlen -------------------------------------------------------------

struct LengthCase {
  const char* name;
  TextView list;
  uint32_t length;
};

// Names the case in test output; the default printer would dump its bytes,
// padding included.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class MStrlenTable : public ::testing::TestWithParam<LengthCase> {};

TEST_P(MStrlenTable, SizeMinusTwo) {
  const LengthCase& c = GetParam();
  ExactBuffer list(c.list);
  EXPECT_EQ(QV_MStrlen(list.get()), c.length);
}

INSTANTIATE_TEST_SUITE_P(Lists, MStrlenTable,
                         ::testing::Values(LengthCase{"Empty", Units(QV_T("\0")), 0xFFFFFFFFu},
                                           LengthCase{"OneChar", Units(QV_T("a\0\0")), 1},
                                           LengthCase{"OneEntry", Units(QV_T("hello\0\0")), 5},
                                           LengthCase{"TwoEntries", Units(QV_T("ab\0c\0\0")), 4},
                                           LengthCase{"ThreeEntries", Units(QV_T("abc\0de\0f\0\0")), 8},
                                           LengthCase{"StopsAtFirstEmptyString", Units(QV_T("a\0\0x\0\0")), 1},
                                           LengthCase{"WildcardsAreCharacters", Units(QV_T("*\0**\0\0")), 4},
                                           LengthCase{"HighCodeUnits", Units(QV_T("\xFFFF\xD800\0\x00E9\0\0")), 4}),
                         [](const ::testing::TestParamInfo<LengthCase>& row) { return std::string(row.param.name); });

TEST(MStrlen, NullGivesAllOnes) { EXPECT_EQ(QV_MStrlen(nullptr), 0xFFFFFFFFu); }

TEST(MStrlen, PlusTwoIsTheSizeOfRandomLists) {
  std::mt19937 random(20240611u);
  for (int round = 0; round < 500; ++round) {
    std::vector<Text> entries(random() % 6);
    for (auto& entry : entries) entry.assign(1 + random() % 9, static_cast<QVWCHAR>(QV_T('a') + random() % 26));
    ExactBuffer list(ListOf(entries));
    EXPECT_EQ(static_cast<uint32_t>(QV_MStrlen(list.get()) + 2u), list.size());
  }
}

// ---- QV_MStrcpy -------------------------------------------------------------

struct CopyCase {
  const char* name;
  TextView source;  // what the buffer holds, the list and anything after it
  TextView copied;  // the list itself, final zero included
};

class MStrcpyTable : public ::testing::TestWithParam<CopyCase> {};

TEST_P(MStrcpyTable, CopiesTheListIntoAnExactDestination) {
  const CopyCase& c = GetParam();
  ExactBuffer source(c.source);
  ExactBuffer destination(Text(c.copied.size(), QV_T('#')));
  QVWCHAR* end = QV_MStrcpy(destination.get(), source.get());
  EXPECT_EQ(end, destination.get() + c.copied.size());
  EXPECT_EQ(destination.view(), c.copied);
  EXPECT_EQ(source.view(), c.source) << "the source is left as it was";
}

TEST_P(MStrcpyTable, WritesNothingBeyondTheCopiedList) {
  const CopyCase& c = GetParam();
  ExactBuffer source(c.source);
  const Text before(c.copied.size() + 8, QV_T('#'));
  ExactBuffer destination(before);
  QVWCHAR* end = QV_MStrcpy(destination.get(), source.get());
  EXPECT_EQ(end, destination.get() + c.copied.size());
  EXPECT_EQ(destination.view().substr(0, c.copied.size()), c.copied);
  EXPECT_EQ(destination.view().substr(c.copied.size()), Text(8, QV_T('#')));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MStrcpyTable,
    ::testing::Values(CopyCase{"Empty", Units(QV_T("\0")), Units(QV_T("\0"))},
                      CopyCase{"OneEntry", Units(QV_T("a\0\0")), Units(QV_T("a\0\0"))},
                      CopyCase{"TwoEntries", Units(QV_T("ab\0c\0\0")), Units(QV_T("ab\0c\0\0"))},
                      CopyCase{"StopsAtFirstEmptyString", Units(QV_T("a\0\0x\0\0")), Units(QV_T("a\0\0"))},
                      CopyCase{"EmptyWithTrailingData", Units(QV_T("\0zz\0\0")), Units(QV_T("\0"))},
                      CopyCase{"HighCodeUnits", Units(QV_T("\xFFFF\0\xD800\xDC00\0\0")),
                               Units(QV_T("\xFFFF\0\xD800\xDC00\0\0"))}),
    [](const ::testing::TestParamInfo<CopyCase>& row) { return std::string(row.param.name); });

TEST(MStrcpy, NullSourceWritesNothingAndGivesTheDestination) {
  ExactBuffer destination(Units(QV_T("####")));
  EXPECT_EQ(QV_MStrcpy(destination.get(), nullptr), destination.get());
  EXPECT_EQ(destination.view(), Units(QV_T("####")));
}

TEST(MStrcpy, NullDestinationReadsNothingAndGivesNull) {
  ExactBuffer source(Units(QV_T("ab\0\0")));
  EXPECT_EQ(QV_MStrcpy(nullptr, source.get()), nullptr);
  EXPECT_EQ(QV_MStrcpy(nullptr, nullptr), nullptr);
}

TEST(MStrcpy, CopiedListMeasuresAsTheSource) {
  const Text units = ListOf({QV_T("first"), QV_T("*"), QV_T("third entry")});
  ExactBuffer source(units);
  ExactBuffer destination(Text(units.size(), QV_T('#')));
  QV_MStrcpy(destination.get(), source.get());
  EXPECT_EQ(QV_MStrlen(destination.get()), QV_MStrlen(source.get()));
}

// ---- QV_MStrFind ------------------------------------------------------------

const std::ptrdiff_t kNoMatch = -1;

struct FindCase {
  const char* name;
  TextView list;
  TextView pattern;
  std::ptrdiff_t entry;  // offset of the matching entry in the list, or kNoMatch
};

class MStrFindTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(MStrFindTable, FirstMatchingEntry) {
  const FindCase& c = GetParam();
  ExactBuffer list(c.list);
  ExactBuffer pattern = Pattern(c.pattern);
  const QVWCHAR* found = QV_MStrFind(list.get(), pattern.get());
  if (c.entry == kNoMatch) {
    EXPECT_EQ(found, nullptr);
  } else {
    EXPECT_EQ(found, list.get() + c.entry) << "a pointer into the list, at the entry's first code unit";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MStrFindTable,
    ::testing::Values(FindCase{"ShortEntryMatchesLongerPattern", Units(QV_T("ab\0abc\0\0")), QV_T("abc"), 0},
                      FindCase{"PatternWildcard", Units(QV_T("abc\0\0")), QV_T("a*c"), 0},
                      FindCase{"PatternLongerThanEntry", Units(QV_T("abc\0\0")), QV_T("abcd"), 0},
                      FindCase{"EntryLongerThanPattern", Units(QV_T("abc\0\0")), QV_T("ab"), kNoMatch},
                      FindCase{"EntryWildcard", Units(QV_T("a*c\0\0")), QV_T("axc"), 0},
                      FindCase{"EntryWildcardAgainstPatternZero", Units(QV_T("ab*\0\0")), QV_T("ab"), 0},
                      FindCase{"WildcardIsOneCharacter", Units(QV_T("abbc\0\0")), QV_T("a*c"), kNoMatch},
                      FindCase{"CaseMatters", Units(QV_T("Abc\0\0")), QV_T("abc"), kNoMatch},
                      FindCase{"EmptyPatternMatchesWildcardEntry", Units(QV_T("x\0*\0\0")), QV_T(""), 2},
                      FindCase{"EmptyPatternMatchesWildcardRun", Units(QV_T("x\0***\0\0")), QV_T(""), 2},
                      FindCase{"EmptyPatternAgainstLetters", Units(QV_T("x\0yz\0\0")), QV_T(""), kNoMatch},
                      FindCase{"EmptyList", Units(QV_T("\0")), QV_T("abc"), kNoMatch},
                      FindCase{"EmptyListEmptyPattern", Units(QV_T("\0")), QV_T(""), kNoMatch},
                      FindCase{"LaterEntry", Units(QV_T("abc\0abd\0abe\0\0")), QV_T("abe"), 8},
                      FindCase{"FirstOfSeveralMatches", Units(QV_T("xy\0ab\0a*\0\0")), QV_T("ab"), 3},
                      FindCase{"PatternWildcardAtEveryPosition", Units(QV_T("q\0pqr\0\0")), QV_T("***"), 0},
                      FindCase{"NothingAfterTheFinalZero", Units(QV_T("ab\0\0abc\0\0")), QV_T("abc"), 0},
                      FindCase{"EntriesAfterTheFinalZeroAreNotSearched", Units(QV_T("x\0\0abc\0\0")), QV_T("abc"),
                               kNoMatch},
                      FindCase{"RawCodeUnits", Units(QV_T("\xD800\xDC00\0\0")), QV_T("\xD800\xDC00"), 0},
                      FindCase{"WildcardMatchesASurrogate", Units(QV_T("\xD800\xDC00\0\0")), QV_T("*\xDC00"), 0},
                      // An entry '*' stands against the pattern's zero, and the pattern then
                      // stays at its zero: what follows in the entry must be '*' as well.
                      FindCase{"PastThePatternZeroOnlyWildcards", Units(QV_T("ab**\0\0")), QV_T("ab"), 0},
                      FindCase{"PastThePatternZeroALetterFails", Units(QV_T("ab*x\0\0")), QV_T("ab"), kNoMatch},
                      FindCase{"PastThePatternZeroThenNextEntry", Units(QV_T("ab*x\0ab*\0\0")), QV_T("ab"), 5},
                      FindCase{"EmptyPatternLetterAfterWildcard", Units(QV_T("*x\0\0")), QV_T(""), kNoMatch}),
    [](const ::testing::TestParamInfo<FindCase>& row) { return std::string(row.param.name); });

TEST(MStrFind, NullArgumentsGiveNull) {
  ExactBuffer list(Units(QV_T("abc\0\0")));
  ExactBuffer pattern = Pattern(QV_T("abc"));
  EXPECT_EQ(QV_MStrFind(nullptr, pattern.get()), nullptr);
  EXPECT_EQ(QV_MStrFind(list.get(), nullptr), nullptr);
  EXPECT_EQ(QV_MStrFind(nullptr, nullptr), nullptr);
}

// The rules read literally, on whole strings: position i of the entry against
// position i of the pattern, the pattern's zero standing for every position
// at and after its end.
std::ptrdiff_t ReferenceFind(const std::vector<Text>& entries, const Text& pattern) {
  std::ptrdiff_t offset = 0;
  for (const auto& entry : entries) {
    bool match = true;
    for (std::size_t i = 0; i < entry.size() && match; ++i) {
      const QVWCHAR wanted = i < pattern.size() ? pattern[i] : QVWCHAR(0);
      match = entry[i] == QV_T('*') || wanted == QV_T('*') || entry[i] == wanted;
    }
    if (match) return offset;
    offset += static_cast<std::ptrdiff_t>(entry.size()) + 1;
  }
  return kNoMatch;
}

TEST(MStrFind, AgreesWithTheRulesOnRandomLists) {
  // A three-letter alphabet with the wildcard makes matches, near misses and
  // length differences all common.
  const Text alphabet = QV_T("ab*");
  std::mt19937 random(77u);
  auto word = [&](std::size_t min) {
    Text text(min + random() % 4, QV_T('a'));
    for (auto& unit : text) unit = alphabet[random() % alphabet.size()];
    return text;
  };
  int matches = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<Text> entries(random() % 5);
    for (auto& entry : entries) entry = word(1);
    const Text pattern = word(0);
    ExactBuffer list(ListOf(entries));
    ExactBuffer patternBuffer = Pattern(pattern);
    const std::ptrdiff_t expected = ReferenceFind(entries, pattern);
    const QVWCHAR* found = QV_MStrFind(list.get(), patternBuffer.get());
    if (expected == kNoMatch) {
      ASSERT_EQ(found, nullptr) << "round " << round;
    } else {
      ASSERT_EQ(found, list.get() + expected) << "round " << round;
      ++matches;
    }
  }
  EXPECT_GT(matches, 400) << "the random cases should exercise matches as well as misses";
}

// ---- Bad input ---------------------------------------------------------------

// A null list: QV_MStrlen 0xFFFFFFFF, QV_MStrFind null.
TEST(MultiStringBadInput, ANullListHasNoLengthAndNoMatch) {
  EXPECT_EQ(QV_MStrlen(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(QV_MStrFind(nullptr, QV_T("a")), nullptr);
}

// A null pattern: null.
TEST(MultiStringBadInput, ANullPatternFindsNothing) {
  const QVWCHAR list[] = {QVWCHAR('a'), 0, 0};
  EXPECT_EQ(QV_MStrFind(list, nullptr), nullptr);
}

// An empty list: QV_MStrlen 0xFFFFFFFF, QV_MStrFind null.
TEST(MultiStringBadInput, AnEmptyListHasNoLengthAndNoMatch) {
  const QVWCHAR empty[] = {0};
  EXPECT_EQ(QV_MStrlen(empty), 0xFFFFFFFFu);
  EXPECT_EQ(QV_MStrFind(empty, QV_T("")), nullptr);
}

// QV_MStrcpy with a null side touches nothing and gives the destination.
TEST(MultiStringBadInput, CopyWithANullSideTouchesNothing) {
  QVWCHAR dst[4] = {7, 7, 7, 7};
  const QVWCHAR src[] = {QVWCHAR('a'), 0, 0};
  EXPECT_EQ(QV_MStrcpy(nullptr, src), nullptr);
  EXPECT_EQ(QV_MStrcpy(dst, nullptr), dst);
  EXPECT_EQ(dst[0], 7);
}

}  // namespace
