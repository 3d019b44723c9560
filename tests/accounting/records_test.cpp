/*
 * Tests the table of link records and the lists of transferred files that hang on them. A record
 * is found or created by the bytes of its address, and its pointer must stay valid while the table
 * grows. Files go into a store, where neighbours of one list form a run. A list chains its runs,
 * RecordFiles joins the runs of several lists with running counts, and a cursor reads one
 * direction out of them. The table is global, so the tests that use it call resetRecords() first.
 */
#include "accounting/records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LinkRecord, StartsEmpty) {
  LinkRecord r;
  EXPECT_STREQ(r.address, "");
  EXPECT_TRUE(r.quarterMap.none());
  EXPECT_EQ(r.maxCps, 0);
  EXPECT_EQ(r.avgCps, 0);
  EXPECT_EQ(r.minCps, 0);
  EXPECT_EQ(r.sessions, 0);
  EXPECT_EQ(r.onlineH, 0);
  EXPECT_EQ(r.onlineM, 0);
  EXPECT_EQ(r.onlineS, 0);
  EXPECT_EQ(r.abortedSessions, 0);
  EXPECT_EQ(r.bytesReceived, 0.0);
  EXPECT_EQ(r.bytesSent, 0.0);
  // The flags are characters, so their empty value is '-' and not zero.
  EXPECT_EQ(r.protocolFlag, '-');
  EXPECT_EQ(r.passwordFlag, '-');
  EXPECT_EQ(r.placed, 0);
  EXPECT_TRUE(r.files.runs.empty());
  EXPECT_EQ(r.files.sentFiles + r.files.receivedFiles, 0u);
}

// After a reset the table already holds kInitialLinks records, and g_linkCount says how many are
// in use. A new address takes g_links[g_linkCount], which is why the test can name the record it
// expects by index.
TEST(LinkTable, FindsAnAddressByItsExactBytesAndTakesTheNextFreeRecord) {
  resetRecords();
  ASSERT_EQ(g_links.size(), kInitialLinks);
  EXPECT_EQ(g_linkCount, 0u);
  LinkRecord* first = findOrCreateLink("2:5020/1");
  EXPECT_EQ(first, g_links[0]);
  EXPECT_EQ(g_linkCount, 1u);
  EXPECT_EQ(findOrCreateLink("2:5020/1"), first);
  // Bytes, not numbers: each of these is a record of its own.
  const char* others[] = {"2:5020/1.0", "02:5020/1", "2:5020/1 ", "2:5020/10", "2:5020/", "2:5020/L", ""};
  // Index 0 belongs to the first address, so others[i] must land at i + 1. The empty string is an
  // address like the rest and gets a record too.
  for (std::size_t i = 0; i < std::size(others); ++i) {
    LinkRecord* other = findOrCreateLink(others[i]);
    EXPECT_EQ(other, g_links[i + 1]) << others[i];
    EXPECT_STREQ(other->address, others[i]);
  }
  EXPECT_EQ(g_linkCount, 1u + std::size(others));
  // The length says where an address ends, whatever follows it.
  const char longer[] = "2:5020/1.0";
  EXPECT_EQ(findOrCreateLink(longer, 8), first);
  // Seven bytes give "2:5020/", which is others[4] and so record 5. Zero bytes give the empty
  // address, others[6], in record 7. Neither call may create a record.
  EXPECT_EQ(findOrCreateLink(longer, 7), g_links[5]);
  EXPECT_EQ(findOrCreateLink(longer, 0), g_links[7]);
  // Eight records are in use here, so the new address takes index 8. The record must end its copy
  // with a NUL of its own, since the source goes on with "45".
  LinkRecord* cut = findOrCreateLink("1:2/345", 5);
  EXPECT_EQ(cut, g_links[8]);
  EXPECT_STREQ(cut->address, "1:2/3");
  EXPECT_EQ(findOrCreateLink("1:2/3"), cut);
  EXPECT_EQ(g_linkCount, 9u);
}

TEST(LinkTable, GrowsPast128KeepingEveryRecordInPlace) {
  resetRecords();
  // The part behind the slash is i itself, so all 1000 addresses differ even though i % 7 repeats.
  auto addressOf = [](int i) { return "1:" + std::to_string(i % 7) + "/" + std::to_string(i); };
  std::vector<LinkRecord*> made;
  for (int i = 0; i < 1000; ++i) {
    made.push_back(findOrCreateLink(addressOf(i).c_str()));
    // Marks the record with its number, so that one moved, mixed up or cleared during growth shows
    // in the second loop.
    made.back()->sessions = static_cast<int16_t>(i);
  }
  ASSERT_EQ(g_linkCount, 1000u);
  ASSERT_GE(g_links.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    auto at = static_cast<std::size_t>(i);
    ASSERT_EQ(g_links[at], made[at]) << i;
    // Looking an address up again must find the old record. A lookup that lost it would create
    // another, which the count behind the loop would show too.
    EXPECT_EQ(findOrCreateLink(addressOf(i).c_str()), made[at]) << i;
    EXPECT_EQ(made[at]->address, addressOf(i));
    EXPECT_EQ(made[at]->sessions, i);
  }
  EXPECT_EQ(g_linkCount, 1000u);
  resetRecords();
  EXPECT_EQ(g_linkCount, 0u);
  EXPECT_EQ(g_links.size(), kInitialLinks);
  EXPECT_STREQ(g_links[0]->address, "");
  EXPECT_EQ(g_links[0]->sessions, 0);
  // Address number 5 sat in record 5 before the reset. Getting record 0 now shows that the lookup
  // has forgotten the old places as well.
  EXPECT_EQ(findOrCreateLink(addressOf(5).c_str()), g_links[0]);
}

TEST(LinkTable, TheRecordKeepsACopyOfTheAddress) {
  resetRecords();
  char buffer[kAddressSize];
  // The longest address that fits: kAddressSize - 1 characters, with one byte left for the NUL.
  std::string longest(kAddressSize - 1, '7');
  std::memcpy(buffer, longest.c_str(), longest.size() + 1);
  LinkRecord* record = findOrCreateLink(buffer, longest.size());
  EXPECT_NE(record->address, buffer);
  std::memcpy(buffer, "1:2/3", 6);
  EXPECT_EQ(record->address, longest);
  // The buffer now reads "1:2/3". Had the record kept a pointer to it, its address would have
  // changed along with it and this lookup would match the record by mistake.
  EXPECT_NE(findOrCreateLink(buffer), record);
  EXPECT_EQ(findOrCreateLink(longest.c_str()), record);
  EXPECT_EQ(g_linkCount, 2u);
}

// ------------------------------------------------------------ files
//
// Each file of these tests is named by its direction and a number: "o1" is
// sent, "i2" received.

Word nameWord(const std::string& name) { return {name.data(), name.size()}; }

TransferRecord* addFile(FileStore& store, FileList* files, const std::string& name) {
  // The Word points into the string, which may be a temporary that ends with the call. Names are
  // read back later, so the store has to copy them.
  return store.add(files, nameWord(name), name[0]);
}

using Runs = std::vector<std::vector<std::string>>;

// The names of the files of a list, run by run, as they lie; checks the
// counts that the runs and the list keep on the way.
Runs runsOf(const FileList& files) {
  Runs runs;
  std::size_t sent = 0;
  std::size_t received = 0;
  const FileRun* last = nullptr;
  // An empty list has no first run, so the loop is passed over and `last` stays null, which
  // files.last must then be too.
  for (const FileRun* run = files.first; run != nullptr; run = run->next) {
    std::vector<std::string>& names = runs.emplace_back();
    uint32_t sentInRun = 0;
    const TransferRecord* file = run->first();
    // The files of a run lie one behind the other with no end mark, so run->files bounds the walk.
    // The step behind the last file may point at another list's file or at none, and it is not
    // read.
    for (uint32_t i = 0; i < run->files; ++i, file = file->following()) {
      names.emplace_back(file->fileName());
      sentInRun += file->direction == 'o' ? 1 : 0;
    }
    EXPECT_EQ(run->sentFiles, sentInRun) << "run " << runs.size() - 1;
    sent += sentInRun;
    received += run->files - sentInRun;
    last = run;
  }
  EXPECT_EQ(files.last, last);
  EXPECT_EQ(asRecordFiles(files).sentFiles, sent);
  EXPECT_EQ(asRecordFiles(files).receivedFiles, received);
  return runs;
}

// A list of the given runs, each run ended by a file stored behind it for
// another list.
FileList listOf(FileStore& store, const Runs& runs) {
  FileList files;
  FileList other;
  for (const std::vector<std::string>& run : runs) {
    for (const std::string& name : run) addFile(store, &files, name);
    // Storing a file for `other` keeps the next run of `files` from joining the one before.
    // {{"o1"}, {"i2", "i3"}} is stored as o1 o0 i2 i3 o0.
    addFile(store, &other, "o0");
  }
  EXPECT_EQ(runsOf(files), runs);
  // The list is returned by value, but its runs and files lie in the store, which must outlive it.
  return files;
}

TEST(FileStore, KeepsTheFilesAddedToAListInOneRun) {
  FileStore store;
  FileList files;
  std::vector<TransferRecord*> added;
  for (const char* name : {"o1", "i2", "o3", "i4", "o5"}) added.push_back(addFile(store, &files, name));
  EXPECT_EQ(runsOf(files), (Runs{{"o1", "i2", "o3", "i4", "o5"}}));
  EXPECT_EQ(asRecordFiles(files).sentFiles, 3u);
  EXPECT_EQ(asRecordFiles(files).receivedFiles, 2u);
  const TransferRecord* file = files.first->first();
  for (TransferRecord* record : added) {
    EXPECT_EQ(record, file);
    EXPECT_EQ(record->direction, record->fileName()[0]);
    // add() sets name and direction; the other fields start at zero for the caller to fill in.
    EXPECT_EQ(record->size, 0);
    EXPECT_EQ(record->cps, 0);
    EXPECT_EQ(record->protocol, '\0');
    file = file->following();
  }
}

TEST(FileStore, GoesOnWithARunOnlyWhileNothingElseWasStoredBehindIt) {
  FileStore store;
  FileList a;
  FileList b;
  // Odd numbers go to a and even ones to b, so every file ends the run of the other list and each
  // run holds a single file.
  for (const char* name : {"o1", "o2", "i3", "i4", "o5"}) addFile(store, name[1] % 2 != 0 ? &a : &b, name);
  EXPECT_EQ(runsOf(a), (Runs{{"o1"}, {"i3"}, {"o5"}}));
  EXPECT_EQ(runsOf(b), (Runs{{"o2"}, {"i4"}}));
  // o5 was the last file stored, so a can go on with that run: o6 and i7 join it.
  addFile(store, &a, "o6");
  addFile(store, &a, "i7");
  // Another store's file behind the list's last run ends it for this one.
  FileStore other;
  addFile(other, &a, "i8");
  // i7 is still the last file in `store`, but the list's last run is now i8 in the other store. o9
  // therefore starts a new run, which o10 continues.
  addFile(store, &a, "o9");
  addFile(store, &a, "o10");
  EXPECT_EQ(runsOf(a), (Runs{{"o1"}, {"i3"}, {"o5", "o6", "i7"}, {"i8"}, {"o9", "o10"}}));
  EXPECT_EQ(runsOf(b), (Runs{{"o2"}, {"i4"}}));
}

TEST(FileStore, KeepsNamesOfEveryLengthWithTheirNul) {
  std::string letters;
  for (int i = 0; i < 100; ++i) letters += static_cast<char>('A' + i % 26);
  FileStore store;
  FileList files;
  std::vector<TransferRecord*> added;
  for (std::size_t length = 0; length < kAddressSize; ++length) {
    // The letters go on behind `length`, so a name can end in the right place only if add() writes
    // the NUL itself.
    added.push_back(store.add(&files, {letters.data(), length}, length % 2 == 0 ? 'o' : 'i'));
  }
  ASSERT_EQ(files.first, files.last);
  ASSERT_EQ(files.first->files, kAddressSize);
  const TransferRecord* file = files.first->first();
  for (std::size_t length = 0; length < kAddressSize; ++length, file = file->following()) {
    ASSERT_EQ(file, added[length]) << length;
    EXPECT_EQ(file->nameLength, length);
    EXPECT_EQ(file->fileName(), reinterpret_cast<const char*>(file) + sizeof(TransferRecord));
    EXPECT_EQ(std::string(file->fileName()), letters.substr(0, length));
    // Names of odd lengths would leave the next record misaligned unless the step from file to
    // file is rounded up.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(file) % alignof(TransferRecord), 0u) << length;
  }
}

TEST(FileStore, KeepsEveryFileInPlaceWhileItsChunksFill) {
  resetRecords();
  FileStore* store = newFileStore();
  FileList files;
  std::vector<TransferRecord*> added;
  for (int i = 0; i < 20000; ++i) {
    // Names run from 2 characters ("o0") to 65, so that files of many sizes meet the end of a
    // chunk.
    std::string name = "o" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 60), 'x');
    added.push_back(addFile(*store, &files, name));
    added.back()->size = i;
  }
  Runs runs = runsOf(files);
  EXPECT_GT(runs.size(), 1u);  // a run does not go on into the next chunk
  std::size_t i = 0;
  for (const FileRun* run = files.first; run != nullptr; run = run->next) {
    const TransferRecord* file = run->first();
    // `i` counts through the whole list while `inRun` starts again with each run, so order is
    // checked across the chunk borders too.
    for (uint32_t inRun = 0; inRun < run->files; ++inRun, ++i, file = file->following()) {
      ASSERT_LT(i, added.size());
      ASSERT_EQ(file, added[i]) << i;
      EXPECT_EQ(file->size, static_cast<int32_t>(i));
      EXPECT_EQ(std::string(file->fileName()), "o" + std::to_string(i) + std::string(i % 60, 'x'));
    }
  }
  EXPECT_EQ(i, added.size());
}

TEST(RecordFiles, AppendPutsTheRunsOfASessionBehindItsOwnWithTheCountsBefore) {
  FileStore store;
  FileList a = listOf(store, {{"o1"}, {"i2", "i3"}});
  FileList b = listOf(store, {{"o4", "i5"}, {"o6"}});
  RecordFiles joined;
  // An empty list adds no run, neither at the start nor between two others.
  joined.append(FileList());
  EXPECT_TRUE(joined.runs.empty());
  joined.append(a);
  joined.append(FileList());
  joined.append(b);
  ASSERT_EQ(joined.runs.size(), 4u);
  // The joined list points at the same runs as the session's list; they are not copied.
  EXPECT_EQ(joined.runs[0].run, a.first);
  EXPECT_EQ(joined.runs[1].run, a.last);
  EXPECT_EQ(joined.runs[2].run, b.first);
  EXPECT_EQ(joined.runs[3].run, b.last);
  // Each entry counts the files in the runs before it. The runs are o1 | i2 i3 | o4 i5 | o6, so
  // the last has o1 and o4 sent before it and i2, i3 and i5 received.
  const std::size_t sentBefore[] = {0, 1, 1, 2};
  const std::size_t receivedBefore[] = {0, 0, 2, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(joined.runs[i].sentBefore, sentBefore[i]) << i;
    EXPECT_EQ(joined.runs[i].receivedBefore, receivedBefore[i]) << i;
  }
  EXPECT_EQ(joined.sentFiles, 3u);
  EXPECT_EQ(joined.receivedFiles, 3u);
}

std::vector<std::string> restOf(FileCursor* cursor) {
  std::vector<std::string> names;
  for (const TransferRecord* file = cursor->next(); file != nullptr; file = cursor->next()) {
    names.emplace_back(file->fileName());
  }
  return names;
}

TEST(FileCursor, GivesTheSentAndTheReceivedFilesOfAListInOrder) {
  FileStore store;
  RecordFiles files = asRecordFiles(listOf(store, {{"o1", "i2", "o3"}, {"i4"}, {"o5", "o6"}, {"i7", "o8"}}));
  FileCursor sent(files, 'o');
  EXPECT_EQ(restOf(&sent), (std::vector<std::string>{"o1", "o3", "o5", "o6", "o8"}));
  // A cursor at its end stays there, and further calls keep giving null.
  EXPECT_EQ(sent.next(), nullptr);
  FileCursor received(files, 'i');
  EXPECT_EQ(restOf(&received), (std::vector<std::string>{"i2", "i4", "i7"}));
  const RecordFiles noFiles;
  FileCursor none(noFiles, 'o');
  EXPECT_EQ(none.next(), nullptr);
  none.skip(3);
  EXPECT_EQ(none.next(), nullptr);
}

// From every place in the list, skipping n files leaves the cursor where n
// calls of next() leave it, for every n up to past the end.
TEST(FileCursor, SkipLandsWhereAsManyCallsOfNextDo) {
  FileStore store;
  // Some runs hold files of one direction only, such as i4 i5 or o6, so a skip has to cross runs
  // that give it nothing. From behind o1, skipping 3 sent files passes o3, o6 and o7, and o8 comes
  // next.
  RecordFiles files = asRecordFiles(listOf(store, {{"o1", "i2", "o3"},
                                                   {"i4", "i5"},
                                                   {"o6"},
                                                   {"o7", "o8", "i9"},
                                                   {"i10"},
                                                   {"o11", "i12", "o13", "o14"},
                                                   {"i15", "i16", "i17"}}));
  for (char direction : {'o', 'i'}) {
    std::size_t total = direction == 'o' ? files.sentFiles : files.receivedFiles;
    // There are 8 sent and 9 received files. Going to total + 1 also starts a skip from a cursor
    // that is already at its end.
    for (std::size_t start = 0; start <= total + 1; ++start) {
      for (std::size_t count = 0; count <= total + 2; ++count) {
        FileCursor skipping(files, direction);
        FileCursor stepping(files, direction);
        for (std::size_t i = 0; i < start; ++i) skipping.next();
        skipping.skip(count);
        for (std::size_t i = 0; i < start + count; ++i) stepping.next();
        // Comparing all the remaining names, not just the next one, also catches a cursor that
        // lands on the right file but has lost its place in the run.
        ASSERT_EQ(restOf(&skipping), restOf(&stepping))
            << direction << ": skip(" << count << ") after " << start << " files";
      }
    }
  }
}

}  // namespace
