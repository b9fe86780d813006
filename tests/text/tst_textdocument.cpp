/*
 * Tests TextDocument, a text with CR LF line breaks that keeps line starts, takes edits with undo
 * and redo, and tells an observer of each change. verify checks everything the document reports
 * (text, two spans, line count, line starts and ends, and the line of each offset) against a plain
 * string. Scripted edits run from Edit lists through the edits table, while randomEdits drives
 * thousands of edits, merged typing, groups and undos against a string and a list of past texts,
 * with Mirror rebuilding the text from observer calls alone. Other tests check the calls an
 * observer receives, and that a text loaded into a TextBuffer stays in that memory, grows into its
 * spare room and gives pages back.
 */
#include "TextDocument.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <sys/mman.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

// One step of a scripted edit, and the text it leaves.
struct Edit
{
    // Undo and Redo carry what the call reports; BeginGroup, EndGroup and CloseStep only call the
    // document and check nothing.
    enum Kind { Insert, Remove, Undo, Redo, BeginGroup, EndGroup, CloseStep };
    Kind kind = Insert;
    std::size_t offset = 0;
    std::size_t length = 0; // of a removal; of the change an undo or redo reports
    std::string text; // what an insert adds
    // Passed to Insert or Remove as their merge argument, to let the edit join the typing step
    // before it.
    bool merge = false;
    std::string expected; // the whole text afterwards; unused where the text stays
};
using Edits = std::vector<Edit>;
// Lets Edits travel through QFETCH as a column type.
Q_DECLARE_METATYPE(Edits)

static Edit insertAt(std::size_t offset, std::string text, std::string expected, bool merge = false)
{
    return {Edit::Insert, offset, 0, std::move(text), merge, std::move(expected)};
}

static Edit removeAt(std::size_t offset, std::size_t length, std::string expected,
                     bool merge = false)
{
    return {Edit::Remove, offset, length, {}, merge, std::move(expected)};
}

// An undo or redo that leaves `expected`, reporting a change of `length` bytes at `offset`.
static Edit undoTo(std::string expected, std::size_t offset, std::size_t length)
{
    // For undo and redo, offset and length hold the change the call reports rather than an edit to
    // make.
    return {Edit::Undo, offset, length, {}, false, std::move(expected)};
}

static Edit redoTo(std::string expected, std::size_t offset, std::size_t length)
{
    return {Edit::Redo, offset, length, {}, false, std::move(expected)};
}

static Edit control(Edit::Kind kind)
{
    return {kind, 0, 0, {}, false, {}};
}

static QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Checks everything the document tells about its text against the text itself.
static void verify(TextDocument &document, const std::string &text)
{
    QCOMPARE(bytes(document.Text()), bytes(text));
    QCOMPARE(document.Length(), text.size());
    const auto [before, after] = document.Spans();
    QCOMPARE(bytes(before) + bytes(after), bytes(text));

    std::vector<std::size_t> starts {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            starts.push_back(i + 1);
    }
    QCOMPARE(document.LineCount(), starts.size());
    // One past the last line, LineStart is expected to be the length plus 2, as if a CR LF
    // followed the text; this sentinel also gives the last line's end as the length.
    starts.push_back(text.size() + 2);
    QCOMPARE(document.LineStart(document.LineCount()), starts.back());
    for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
        QCOMPARE(document.LineStart(line), starts[line]);
        // A line ends two bytes before the next line starts, just before its CR LF.
        QCOMPARE(document.LineEnd(line), starts[line + 1] - 2);
        for (std::size_t offset = starts[line]; offset < starts[line + 1] && offset <= text.size();
             ++offset) {
            // The comparison runs only on a mismatch, which keeps the loop over every offset
            // cheap.
            if (document.LineOfOffset(offset) != line)
                QCOMPARE(document.LineOfOffset(offset), line);
        }
    }
}

// Keeps a copy of the text from the observer's calls alone.
class Mirror : public TextDocument::Observer
{
public:
    explicit Mirror(const TextDocument &document) : m_document(document) { }

    std::string text;
    // Turns false for good once any call reports a line-break count that differs from the bytes.
    bool breaksCounted = true;

    void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        // Reads the inserted bytes back from the document, which already holds them when the call
        // arrives.
        const std::string inserted = m_document.Text(offset, length);
        breaksCounted
            = breaksCounted && std::size_t(std::ranges::count(inserted, '\n')) == lineBreaks;
        text.insert(offset, inserted);
    }
    void TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        // Counts line breaks in its own copy before erasing, because the call arrives after the
        // document has dropped the bytes.
        breaksCounted = breaksCounted
            && std::size_t(std::count(text.begin() + std::ptrdiff_t(offset),
                                      text.begin() + std::ptrdiff_t(offset + length), '\n'))
                == lineBreaks;
        text.erase(offset, length);
    }

private:
    const TextDocument &m_document;
};

// Writes down every call, with the length of the text at the time.
class Recorder : public TextDocument::Observer
{
public:
    explicit Recorder(const TextDocument &document) : m_document(document) { }

    QStringList calls;

    void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        record("inserted", offset, length, lineBreaks);
    }
    void TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        record("removed", offset, length, lineBreaks);
    }

private:
    void record(const char *change, std::size_t offset, std::size_t length, std::size_t lineBreaks)
    {
        // Each entry reads: change, offset, length, line breaks, then the document's length when
        // the call came.
        calls << QStringLiteral("%1 %2 %3 %4 -> %5")
                     .arg(QLatin1StringView(change))
                     .arg(offset)
                     .arg(length)
                     .arg(lineBreaks)
                     .arg(m_document.Length());
    }

    const TextDocument &m_document;
};

class tst_TextDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyText();
    void edits_data();
    void edits();
    void randomEdits_data();
    void randomEdits();
    void notifiesObserver();
    void takesOverBuffer();
    void givesBackGapPages();
    void editsStayNearTakenOverText();
    void rangeIsOneRun();
    void undoAvailability();
    void resetClearsUndo();

private:
    std::unique_ptr<TextDocument> m_document;
};

void tst_TextDocument::init()
{
    m_document = std::make_unique<TextDocument>();
}

void tst_TextDocument::cleanup()
{
    m_document.reset();
}

void tst_TextDocument::emptyText()
{
    verify(*m_document, {});
    QCOMPARE(m_document->LineOfOffset(0), 0u);
    QVERIFY(!m_document->CanUndo());
    QVERIFY(!m_document->CanRedo());
    m_document->Reset("");
    verify(*m_document, {});
}

void tst_TextDocument::edits_data()
{
    QTest::addColumn<std::string>("initial");
    QTest::addColumn<Edits>("edits");

    const std::string twoLines = "ab\r\ncd";
    QTest::newRow("insert into an empty text") << ""s << Edits {insertAt(0, "a", "a")};
    QTest::newRow("insert only line breaks")
        << ""s << Edits {insertAt(0, "\r\n\r\n", "\r\n\r\n"), insertAt(2, "x", "\r\nx\r\n")};
    QTest::newRow("insert at the start") << twoLines << Edits {insertAt(0, "x", "xab\r\ncd")};
    QTest::newRow("insert in the middle") << twoLines << Edits {insertAt(1, "x", "axb\r\ncd")};
    QTest::newRow("insert at the end") << twoLines << Edits {insertAt(6, "x", "ab\r\ncdx")};
    QTest::newRow("insert before a CR LF") << twoLines << Edits {insertAt(2, "x", "abx\r\ncd")};
    QTest::newRow("insert after a CR LF") << twoLines << Edits {insertAt(4, "x", "ab\r\nxcd")};
    // Inserted between the two CR LFs at 2, the new line break makes three lines out of two.
    QTest::newRow("insert between CR LFs")
        << "\r\n\r\n"s << Edits {insertAt(2, "x\r\n", "\r\nx\r\n\r\n")};
    QTest::newRow("insert line breaks")
        << twoLines
        << Edits {insertAt(1, "1\r\n2\r\n", "a1\r\n2\r\nb\r\ncd"),
                  insertAt(12, "\r\n", "a1\r\n2\r\nb\r\ncd\r\n"),
                  insertAt(0, "\r\n", "\r\na1\r\n2\r\nb\r\ncd\r\n")};
    QTest::newRow("remove at the start") << twoLines << Edits {removeAt(0, 1, "b\r\ncd")};
    QTest::newRow("remove in the middle") << "abc\r\nd"s << Edits {removeAt(1, 1, "ac\r\nd")};
    QTest::newRow("remove at the end") << twoLines << Edits {removeAt(5, 1, "ab\r\nc")};
    QTest::newRow("remove a CR LF") << twoLines << Edits {removeAt(2, 2, "abcd")};
    QTest::newRow("remove across line breaks")
        << "ab\r\ncd\r\nef\r\ngh"s
        << Edits {removeAt(1, 11, "agh"), undoTo("ab\r\ncd\r\nef\r\ngh", 1, 11)};
    // Removing "cd\r\n" at 4 leaves two lines; removing "ab\r\n" then leaves one.
    QTest::newRow("remove whole lines")
        << "ab\r\ncd\r\nef"s << Edits {removeAt(4, 4, "ab\r\nef"), removeAt(0, 4, "ef")};
    QTest::newRow("edits far apart")
        << "1\r\n2\r\n3\r\n4\r\n5\r\n6"s
        << Edits {insertAt(0, "a", "a1\r\n2\r\n3\r\n4\r\n5\r\n6"),
                  insertAt(16, "b\r\n", "a1\r\n2\r\n3\r\n4\r\n5\r\nb\r\n6"),
                  removeAt(4, 3, "a1\r\n3\r\n4\r\n5\r\nb\r\n6"),
                  insertAt(11, "c", "a1\r\n3\r\n4\r\n5c\r\nb\r\n6"),
                  removeAt(0, 4, "3\r\n4\r\n5c\r\nb\r\n6")};

    // The length an undo or redo reports is how many bytes stand at its offset afterwards: undoing
    // the insert of "\r\ny" at 5 reports 0, undoing the removal of "a" reports 1 at 0, and redoing
    // that insert reports 3.
    QTest::newRow("undo and redo back and forth")
        << twoLines << Edits {insertAt(2, "x", "abx\r\ncd"),
                              removeAt(0, 1, "bx\r\ncd"),
                              insertAt(5, "\r\ny", "bx\r\nc\r\nyd"),
                              undoTo("bx\r\ncd", 5, 0),
                              undoTo("abx\r\ncd", 0, 1),
                              redoTo("bx\r\ncd", 0, 0),
                              redoTo("bx\r\nc\r\nyd", 5, 3),
                              undoTo("bx\r\ncd", 5, 0),
                              undoTo("abx\r\ncd", 0, 1),
                              undoTo("ab\r\ncd", 2, 0),
                              undoTo("ab\r\ncd", 0, 0),
                              redoTo("abx\r\ncd", 2, 1)};
    // Once "y" is inserted after an undo, the first redo has nothing left, reports 0 at 0 and
    // leaves the text unchanged.
    QTest::newRow("an edit after undo drops what could be redone")
        << twoLines << Edits {insertAt(0, "x", "xab\r\ncd"), undoTo(twoLines, 0, 0),
                              insertAt(6, "y", "ab\r\ncdy"), redoTo("ab\r\ncdy", 0, 0),
                              undoTo(twoLines, 6, 0),        redoTo("ab\r\ncdy", 6, 1)};
    QTest::newRow("remove everything, undo, redo")
        << twoLines
        << Edits {removeAt(0, 6, ""), undoTo(twoLines, 0, 6), redoTo("", 0, 0),
                  undoTo(twoLines, 0, 6)};
    QTest::newRow("remove everything, type, undo")
        << twoLines << Edits {removeAt(0, 6, ""), insertAt(0, "x\r\n", "x\r\n"),
                              undoTo("", 0, 0),   undoTo(twoLines, 0, 6),
                              redoTo("", 0, 0),   redoTo("x\r\n", 0, 3)};
    // Three merged inserts, each at the end of the one before, undo as one step, and the redo
    // reports the 4 bytes at 6.
    QTest::newRow("typing merges into one step")
        << twoLines
        << Edits {insertAt(6, "x", "ab\r\ncdx", true), insertAt(7, "y", "ab\r\ncdxy", true),
                  insertAt(8, "\r\n", "ab\r\ncdxy\r\n", true), undoTo(twoLines, 6, 0),
                  redoTo("ab\r\ncdxy\r\n", 6, 4)};
    QTest::newRow("typing elsewhere starts a step")
        << ""s
        << Edits {insertAt(0, "a", "a", true), insertAt(0, "b", "ba", true), undoTo("a", 0, 0)};
    QTest::newRow("an insert without merge starts a step")
        << ""s << Edits {insertAt(0, "a", "a", true), insertAt(1, "b", "ab"), undoTo("a", 1, 0)};
    QTest::newRow("no merge into an insert without it")
        << ""s << Edits {insertAt(0, "a", "a"), insertAt(1, "b", "ab", true), undoTo("a", 1, 0)};
    QTest::newRow("a closed step takes no merge")
        << ""s
        << Edits {insertAt(0, "a", "a", true), control(Edit::CloseStep),
                  insertAt(1, "b", "ab", true), undoTo("a", 1, 0)};
    QTest::newRow("no merge after undo") << ""s
                                         << Edits {insertAt(0, "a", "a", true),
                                                   insertAt(1, "b", "ab", true),
                                                   undoTo("", 0, 0),
                                                   insertAt(0, "c", "c", true),
                                                   redoTo("c", 0, 0),
                                                   undoTo("", 0, 0)};
    // Backspace runs leftward, removing at 3, 2 and 1; the merged step restores "bcd", 3 bytes at
    // 1.
    QTest::newRow("backspace held down merges")
        << "abcd"s
        << Edits {removeAt(3, 1, "abc", true), removeAt(2, 1, "ab", true),
                  removeAt(1, 1, "a", true), undoTo("abcd", 1, 3), redoTo("a", 1, 0)};
    // Delete keeps removing at 1; the second removal takes the whole CR LF, and undo restores 4
    // bytes at 1.
    QTest::newRow("delete held down merges")
        << "ab\r\ncd"s
        << Edits {removeAt(1, 1, "a\r\ncd", true), removeAt(1, 2, "acd", true),
                  removeAt(1, 1, "ad", true), undoTo("ab\r\ncd", 1, 4)};
    // Backspacing down to nothing still merges; undo restores both bytes at 0.
    QTest::newRow("backspace down to an empty text merges")
        << "ab"s
        << Edits {removeAt(1, 1, "a", true), removeAt(0, 1, "", true), undoTo("ab", 0, 2),
                  redoTo("", 0, 0)};
    QTest::newRow("a removal does not merge into typing")
        << ""s
        << Edits {insertAt(0, "ab", "ab", true), removeAt(1, 1, "a", true), undoTo("ab", 1, 1),
                  undoTo("", 0, 0)};
    QTest::newRow("a group is one step")
        << twoLines << Edits {control(Edit::BeginGroup),       removeAt(0, 2, "\r\ncd"),
                              insertAt(0, "xyz", "xyz\r\ncd"), insertAt(7, "!", "xyz\r\ncd!"),
                              control(Edit::EndGroup),         undoTo(twoLines, 0, 2),
                              redoTo("xyz\r\ncd!", 7, 1)};
    // The inner group joins the outer one; "d" after it is a step of its own, so two undos empty
    // the text.
    QTest::newRow("groups nest") << ""s
                                 << Edits {control(Edit::BeginGroup), insertAt(0, "a", "a"),
                                           control(Edit::BeginGroup), insertAt(1, "b", "ab"),
                                           control(Edit::EndGroup),   insertAt(2, "c", "abc"),
                                           control(Edit::EndGroup),   insertAt(3, "d", "abcd"),
                                           undoTo("abc", 3, 0),       undoTo("", 0, 0)};
    // A group that ends in merged typing lets later merged typing join it; the next group, also
    // merged typing, joins too, so one undo goes back to "abc".
    QTest::newRow("typing over a selection goes on in one step")
        << "abc"s << Edits {control(Edit::BeginGroup),     removeAt(0, 3, ""),
                            insertAt(0, "x", "x", true),   control(Edit::EndGroup),
                            insertAt(1, "y", "xy", true),  control(Edit::BeginGroup),
                            insertAt(2, "z", "xyz", true), control(Edit::EndGroup),
                            undoTo("abc", 0, 3),           redoTo("xyz", 0, 3)};
    // A group opened after merged typing joins that step, so one undo removes "abc".
    QTest::newRow("a group after typing with merge joins it")
        << ""s << Edits {insertAt(0, "a", "a", true),  control(Edit::BeginGroup),
                         insertAt(1, "b", "ab", true), insertAt(2, "c", "abc"),
                         control(Edit::EndGroup),      undoTo("", 0, 0)};
    // With nothing to undo or redo, both calls report 0 at 0 and change nothing.
    QTest::newRow("undo with nothing to undo")
        << twoLines << Edits {undoTo(twoLines, 0, 0), redoTo(twoLines, 0, 0)};
    // Empty removals and inserts leave no step to undo.
    QTest::newRow("remove and insert nothing")
        << twoLines
        << Edits {removeAt(2, 0, twoLines), insertAt(2, "", twoLines), undoTo(twoLines, 0, 0)};
}

void tst_TextDocument::edits()
{
    QFETCH(std::string, initial);
    QFETCH(Edits, edits);

    m_document->Reset(initial);
    verify(*m_document, initial);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Edit &edit = edits[i];
        // Left default for the kinds that report no change; only Undo and Redo fill it.
        TextDocument::Change change;
        switch (edit.kind) {
        case Edit::Insert:
            m_document->Insert(edit.offset, edit.text, edit.merge);
            break;
        case Edit::Remove:
            m_document->Remove(edit.offset, edit.length, edit.merge);
            break;
        case Edit::Undo:
            change = m_document->Undo();
            break;
        case Edit::Redo:
            change = m_document->Redo();
            break;
        case Edit::BeginGroup:
            m_document->BeginUndoGroup();
            // Group and step controls change no text, so they skip the checks below.
            continue;
        case Edit::EndGroup:
            m_document->EndUndoGroup();
            continue;
        case Edit::CloseStep:
            m_document->CloseUndoStep();
            continue;
        }
        const QByteArray step = "edit " + QByteArray::number(qsizetype(i));
        if (edit.kind == Edit::Undo || edit.kind == Edit::Redo) {
            QVERIFY2(change.offset == edit.offset, step);
            QVERIFY2(change.length == edit.length, step);
        }
        verify(*m_document, edit.expected);
        // verify returns at its first failed check without stopping this loop, so the failure is
        // caught here and named by its step.
        if (QTest::currentTestFailed())
            QFAIL(step);
    }
}

void tst_TextDocument::randomEdits_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("initialLines");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("local"); // each edit near the one before, as when typing

    QTest::newRow("short text") << 20261215u << 3 << 6000 << false;
    QTest::newRow("many lines") << 4711u << 600 << 1500 << false;
    QTest::newRow("many lines, edits close together") << 1234u << 600 << 1500 << true;
}

// Edits, typing, groups, whole-text removals, undos and redos at random, each compared with a
// plain string and its own list of past texts.
void tst_TextDocument::randomEdits()
{
    QFETCH(unsigned, seed);
    QFETCH(int, initialLines);
    QFETCH(int, steps);
    QFETCH(bool, local);

    std::mt19937 random(seed);
    const auto below = [&random](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const auto fragment = [&](std::size_t tokens) {
        std::string text;
        for (std::size_t i = 0; i < tokens; ++i) {
            const std::size_t token = below(8);
            // Token 0 is a CR LF, 1 is a blank, and 2 to 7 are the letters c to h.
            text += token == 0 ? "\r\n" : token == 1 ? " " : std::string(1, char('a' + token));
        }
        return text;
    };

    std::string text;
    // Line breaks go only between lines, so the text has initialLines lines plus any CR LF the
    // fragments add.
    for (int line = 0; line < initialLines; ++line)
        text += fragment(below(6)) + (line + 1 < initialLines ? "\r\n" : "");
    m_document->Reset(text);
    Mirror mirror(*m_document);
    mirror.text = text;
    m_document->SetObserver(&mirror);

    // history[done] is the current text; entries after it are what redo can return to.
    std::vector<std::string> history {text};
    std::size_t done = 0;
    // Where merged typing would go on, while it may.
    constexpr std::size_t NoTyping = SIZE_MAX;
    // The offset where the last merged typing ended, or NoTyping once an undo, redo or other step
    // has closed that run.
    std::size_t typingEnd = NoTyping;
    // Never between the CR and the LF of a line break.
    const auto boundary = [&](std::size_t offset) {
        // Moves an offset that falls just after a CR back onto it.
        return offset > 0 && offset < text.size() && text[offset - 1] == '\r' ? offset - 1 : offset;
    };
    std::size_t lastPlace = 0;
    const auto place = [&] {
        // Local runs stay within 200 bytes of the last place, clamped to the text.
        const std::size_t from = local && lastPlace > 200 ? lastPlace - 200 : 0;
        const std::size_t to = local ? std::min(lastPlace + 200, text.size()) : text.size();
        lastPlace = boundary(from + below(to - from + 1));
        return lastPlace;
    };
    // Whether the edit changed anything; one that did not leaves no undo step.
    const auto edit = [&] {
        const std::size_t kind = below(10);
        // Half the edits, and every edit on an empty text, are inserts; kind 0 inserts a long
        // 40-token fragment.
        if (kind < 5 || text.empty()) {
            const std::size_t offset = place();
            const std::string inserted = fragment(kind == 0 ? 40 : 1 + below(4));
            m_document->Insert(offset, inserted);
            text.insert(offset, inserted);
            return true;
        }
        // Kinds 5 to 8 remove up to 12 bytes; kind 9 removes the whole text, unless the text has
        // grown past 4000 bytes, in which case it too removes a short run.
        if (kind < 9 || text.size() > 4000) {
            const std::size_t from = place();
            const std::size_t reach = std::min<std::size_t>(text.size() - from, 12);
            const std::size_t to = boundary(from + below(reach + 1));
            m_document->Remove(from, to - from);
            text.erase(from, to - from);
            // A removal of zero bytes makes no undo step in the document, so none is recorded
            // here.
            return to != from;
        }
        m_document->Remove(0, text.size());
        text.clear();
        return true;
    };
    const auto newStep = [&] {
        // Drops the redoable texts past done, then adds the new text as the current one.
        history.resize(++done);
        history.push_back(text);
    };

    for (int step = 0; step < steps; ++step) {
        const std::size_t action = below(20);
        // Actions 0 to 2 undo and actions 3 and 4 redo, updating the model only when a step
        // exists; both end any typing run.
        if (action < 3) {
            if (done > 0)
                text = history[--done];
            m_document->Undo();
            typingEnd = NoTyping;
        } else if (action < 5) {
            if (done + 1 < history.size())
                text = history[++done];
            m_document->Redo();
            typingEnd = NoTyping;
        } else if (action < 9) {
            // Three times in four, typing goes on where the last merged typing ended; otherwise it
            // moves to a fresh place.
            const std::size_t offset = typingEnd != NoTyping && below(4) != 0 ? typingEnd : place();
            const std::string typed
                = below(6) == 0 ? "\r\n"s : std::string(1, char('a' + below(26)));
            m_document->Insert(offset, typed, true);
            text.insert(offset, typed);
            // Typing that continues at the end of the last typing merges into the current step, so
            // its history entry is replaced rather than a new one added.
            if (typingEnd == offset)
                history[done] = text;
            else
                newStep();
            typingEnd = offset + typed.size();
        } else if (action < 11) {
            m_document->BeginUndoGroup();
            bool changed = false;
            for (std::size_t i = 0, count = 1 + below(3); i < count; ++i)
                changed = edit() || changed;
            m_document->EndUndoGroup();
            // A group whose edits changed nothing leaves no step and keeps any typing run open.
            if (changed) {
                newStep();
                typingEnd = NoTyping;
            }
        } else {
            if (edit()) {
                newStep();
                typingEnd = NoTyping;
            }
        }
        verify(*m_document, text);
        if (QTest::currentTestFailed())
            QFAIL(QByteArray("step " + QByteArray::number(step)));
        // The mirror, built only from observer calls, must match as well, with each call's
        // line-break count right.
        QCOMPARE(bytes(mirror.text), bytes(text));
        QVERIFY(mirror.breaksCounted);
    }
    // Detached before the mirror goes out of scope.
    m_document->SetObserver(nullptr);
}

void tst_TextDocument::notifiesObserver()
{
    m_document->Reset("ab\r\ncd");
    Recorder recorder(*m_document);
    m_document->SetObserver(&recorder);

    // Each entry below follows one change: inserting "x\r\ny" at 2 adds 4 bytes with one break and
    // leaves 10.
    m_document->Insert(2, "x\r\ny");
    m_document->Remove(0, 1);
    m_document->BeginUndoGroup();
    m_document->Remove(0, 2);
    m_document->Insert(0, "\r\n");
    m_document->EndUndoGroup();
    // Undo of the group reports its changes in reverse order: the CR LF removed, then "bx" put
    // back; the redo replays them in their first order.
    m_document->Undo();
    m_document->Redo();
    m_document->Remove(0, m_document->Length());
    m_document->Undo();
    // Reset sends no call, and after SetObserver(nullptr) the insert is not seen, so the list ends
    // with the undo.
    m_document->Reset("new");
    m_document->SetObserver(nullptr);
    m_document->Insert(0, "unseen");

    const QStringList expected = {
        u"inserted 2 4 1 -> 10"_s, u"removed 0 1 0 -> 9"_s,  u"removed 0 2 0 -> 7"_s,
        u"inserted 0 2 1 -> 9"_s,  u"removed 0 2 1 -> 7"_s,  u"inserted 0 2 0 -> 9"_s,
        u"removed 0 2 0 -> 7"_s,   u"inserted 0 2 1 -> 9"_s, u"removed 0 9 3 -> 0"_s,
        u"inserted 0 9 3 -> 9"_s,
    };
    QCOMPARE(recorder.calls, expected);
}

// A loaded text stays in the buffer it was loaded into, and edits use the room after it.
void tst_TextDocument::takesOverBuffer()
{
    const std::string text = "ab\r\ncd";
    // Room for 13 bytes holding 6, so the two inserts below, 4 bytes in all, fit without moving
    // the text.
    TextBuffer buffer(2 * text.size() + 1);
    std::copy(text.begin(), text.end(), buffer.data());
    const void *const memory = buffer.data();
    // The document takes over the buffer; 6 is how many of its bytes are text.
    m_document->Reset(std::move(buffer), text.size());
    verify(*m_document, text);
    QCOMPARE(static_cast<const void *>(m_document->Spans().first.data()), memory);

    m_document->Insert(4, "x\r\n");
    m_document->Insert(9, "!");
    QCOMPARE(static_cast<const void *>(m_document->Spans().first.data()), memory);
    verify(*m_document, "ab\r\nx\r\ncd!");

    // Past the room the text moves to a larger buffer.
    const std::string more(1000, 'y');
    m_document->Insert(4, more);
    verify(*m_document, "ab\r\n" + more + "x\r\ncd!");

    m_document->Remove(0, m_document->Length());
    verify(*m_document, {});
    m_document->Undo();
    verify(*m_document, "ab\r\n" + more + "x\r\ncd!");
}

// The bytes of [data, data + size) in pages the process holds in memory.
static std::size_t residentBytes(const void *data, std::size_t size)
{
    const auto pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize - 1);
    // Pages from the page holding data to the one holding its last byte, rounded up.
    const std::size_t pages
        = (reinterpret_cast<std::uintptr_t>(data) + size - first + pageSize - 1) / pageSize;
    std::vector<unsigned char> resident(pages);
    // A failed mincore counts as nothing resident.
    if (::mincore(reinterpret_cast<void *>(first), pages * pageSize, resident.data()) != 0)
        return 0;
    return pageSize
        * std::size_t(std::ranges::count_if(resident, [](unsigned char page) { return page & 1; }));
}

// Hands `document` a text of `size` bytes in 80-byte lines, in a buffer with the room a load
// leaves (2 * size + 1), as a load does; returns the text and sets `memory` to the buffer.
static std::string resetAsLoaded(TextDocument &document, std::size_t size, const char *&memory)
{
    TextBuffer buffer(2 * size + 1);
    memory = buffer.data();
    std::string text(size, 'a');
    // Every line is 80 bytes: 78 copies of "a" and then a CR LF.
    for (std::size_t offset = 78; offset < size; offset += 80)
        text.replace(offset, 2, "\r\n");
    std::copy(text.begin(), text.end(), buffer.data());
    document.Reset(std::move(buffer), size);
    return text;
}

// After an edit far from the last one, the memory in use stays near the text's size.
void tst_TextDocument::givesBackGapPages()
{
    constexpr std::size_t MiB = std::size_t(1) << 20;
    const std::size_t size = 32 * MiB;
    const std::size_t capacity = 2 * size + 1;
    const char *buffer = nullptr;
    std::string text = resetAsLoaded(*m_document, size, buffer);
    const void *const memory = buffer;

    m_document->Insert(0, "x");
    text.insert(0, "x");
    // The load wrote every byte of the text, so at least its size is resident.
    QVERIFY(residentBytes(memory, capacity) >= size);
    QVERIFY(residentBytes(memory, capacity) <= size + 8 * MiB);
    m_document->Remove(size / 2, size / 4);
    text.erase(size / 2, size / 4);
    // Removing a quarter of the text far from the last edit must give back most of the pages that
    // held it.
    QVERIFY(residentBytes(memory, capacity) <= size * 3 / 4 + 8 * MiB);
    m_document->Insert(size / 2, "y");
    text.insert(size / 2, "y");
    // The text still starts at the start of the taken-over buffer.
    QCOMPARE(static_cast<const void *>(m_document->Spans().first.data()), memory);
    QCOMPARE(m_document->LineCount(), std::size_t(std::ranges::count(text, '\n')) + 1);
    QVERIFY(m_document->Text() == text);
}

// An edit in a taken-over buffer moves the text after it only a little, within the bytes the load
// wrote, and a larger insert grows into the buffer's spare room without a copy.
void tst_TextDocument::editsStayNearTakenOverText()
{
    const std::size_t size = std::size_t(16) << 20;
    const char *memory = nullptr;
    std::string text = resetAsLoaded(*m_document, size, memory);

    // The text after the edit moves up by the small gap, not into the untouched room.
    m_document->Insert(size / 2, "x");
    text.insert(size / 2, "x");
    auto [before, after] = m_document->Spans();
    QCOMPARE(static_cast<const void *>(before.data()), static_cast<const void *>(memory));
    // The bytes after the insert point may end no more than an eighth of the size past the loaded
    // text.
    QVERIFY(after.data() + after.size() <= memory + size + size / 8);

    // 4 MiB and a CR LF; with the text at about 20 MiB, it still fits within the 32 MiB buffer.
    const std::string block = std::string(size / 4, 'c') + "\r\n";
    m_document->Insert(size / 4, block);
    text.insert(size / 4, block);
    std::tie(before, after) = m_document->Spans();
    QCOMPARE(static_cast<const void *>(before.data()), static_cast<const void *>(memory));
    QVERIFY(after.data() + after.size() <= memory + 2 * size + 1);
    QCOMPARE(m_document->LineCount(), std::size_t(std::ranges::count(text, '\n')) + 1);
    QVERIFY(m_document->Text() == text);
}

void tst_TextDocument::rangeIsOneRun()
{
    m_document->Reset("abc\r\ndef\r\nghi");
    // Range is checked for every offset and length, including those that cross the place of this
    // insert.
    m_document->Insert(6, "123");
    const std::string text = "abc\r\nd123ef\r\nghi";
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        for (std::size_t length = 0; offset + length <= text.size(); ++length)
            QCOMPARE(bytes(m_document->Range(offset, length)), bytes(text.substr(offset, length)));
    }
    verify(*m_document, text);
    QCOMPARE(m_document->At(6), '1');
    char out[4] = {};
    // Bytes 8 to 11 of "abc\r\nd123ef\r\nghi" are "3", "e", "f" and the CR.
    m_document->Copy(8, 4, out);
    QCOMPARE(QByteArray(out, 4), "3ef\r");
}

void tst_TextDocument::undoAvailability()
{
    QVERIFY(!m_document->CanUndo());
    m_document->Insert(0, "a");
    QVERIFY(m_document->CanUndo());
    QVERIFY(!m_document->CanRedo());
    m_document->Undo();
    QVERIFY(!m_document->CanUndo());
    QVERIFY(m_document->CanRedo());
    m_document->Redo();
    QVERIFY(m_document->CanUndo());
    QVERIFY(!m_document->CanRedo());
    m_document->Undo();
    // A new edit after an undo drops the step that could have been redone.
    m_document->Insert(0, "b");
    QVERIFY(!m_document->CanRedo());
    // ClearUndo drops the history but keeps the text.
    m_document->ClearUndo();
    QVERIFY(!m_document->CanUndo());
    verify(*m_document, "b");
}

void tst_TextDocument::resetClearsUndo()
{
    m_document->Insert(0, "a");
    // Reset drops the step of the earlier insert.
    m_document->Reset("xy\r\nz");
    QVERIFY(!m_document->CanUndo());
    QVERIFY(!m_document->CanRedo());
    // Undo with nothing to undo reports a change of length 0.
    QCOMPARE(m_document->Undo().length, 0u);
    verify(*m_document, "xy\r\nz");
}

QTEST_APPLESS_MAIN(tst_TextDocument)
#include "tst_textdocument.moc"
