// The archivers killed at random moments of a change: the archive is the
// old one or the new one, whole, never anything between; an extracted file
// is there whole or not at all; and once the next run is over, nothing a
// killed run wrote is left. TOVANEL_KILL_RUNS sets the runs per call (a
// longer campaign), TOVANEL_KILL_SEED repeats one.
#include "archiver_support.h"

#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace archiver_test;

struct State {
    std::string comment;
    std::map<std::string, std::pair<std::string, std::string>> entries;  // name: contents, comment
    bool operator==(const State&) const = default;
};

// What libzip reads from an archive, entry by entry; empty names mark an
// archive it cannot open.
State readState(const fs::path& archive) {
    State state;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    if (!z) {
        state.comment = "<cannot open>";
        return state;
    }
    int length = 0;
    const char* comment = zip_get_archive_comment(z, &length, ZIP_FL_ENC_RAW);
    state.comment = comment ? std::string(comment, std::size_t(length)) : "";
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string contents;
        zip_file_t* file = zip_fopen_index(z, zip_uint64_t(i), 0);
        char buffer[65536];
        for (zip_int64_t n; file && (n = zip_fread(file, buffer, sizeof buffer)) > 0;) contents.append(buffer, std::size_t(n));
        if (!file) contents = "<cannot read>";
        else zip_fclose(file);
        zip_uint32_t commentLength = 0;
        const char* fileComment = zip_file_get_comment(z, zip_uint64_t(i), &commentLength, ZIP_FL_ENC_RAW);
        state.entries[zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW)] = {
            contents, fileComment ? std::string(fileComment, commentLength) : ""};
    }
    zip_discard(z);
    return state;
}

// The entries as Info-ZIP extracts them, their comments from libzip.
std::map<std::string, std::pair<std::string, std::string>> infoZipContents(const fs::path& archive, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    std::map<std::string, std::pair<std::string, std::string>> entries;
    if (std::system(("unzip -qq -o '" + archive.string() + "' -d '" + out.string() + "'").c_str()) != 0) return entries;
    const State state = readState(archive);
    for (const auto& file : fs::directory_iterator(out)) {
        const std::string name = file.path().filename().string();
        auto known = state.entries.find(name);
        entries[name] = {readAll(file.path()), known == state.entries.end() ? "<not in the directory>" : known->second.second};
    }
    fs::remove_all(out);
    return entries;
}

struct Call {
    const char* name;
    bool unzip;
    std::vector<std::string> args;  // after the archive
    std::string input;
};

class KilledArchiver : public Archiver, public ::testing::WithParamInterface<Call> {};

TEST_P(KilledArchiver, LeavesTheOldStateOrTheNewWholeAndNothingAfterTheNextRun) {
    const Call& call = GetParam();
    const char* runsText = std::getenv("TOVANEL_KILL_RUNS");
    const int runs = runsText ? std::max(1, std::atoi(runsText)) : 6;
    const char* seedText = std::getenv("TOVANEL_KILL_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    SCOPED_TRACE("TOVANEL_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    // 20 entries of sample-like data (it packs, but not to nothing), with
    // comments; and a file to add.
    const fs::path drums = c / "LIB" / "DRUMS", archive = drums / "KICKS.ZIP";
    State before;
    before.comment = "Kicks, twenty of them";
    {
        zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_EXCL, nullptr);
        ASSERT_NE(z, nullptr);
        for (int i = 1; i <= 20; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "KICK%02d.W%02d", i, i);
            std::string data = randomBytes(40000, unsigned(i));
            for (std::size_t at = 0; at < data.size(); ++at) data[at] = char(data[at] & 0x0F);
            before.entries[name] = {data, "Kick number " + std::to_string(i)};
            zip_int64_t index = zip_file_add(z, name, zip_source_buffer(z, before.entries[name].first.data(), data.size(), 0), 0);
            ASSERT_GE(index, 0);
            zip_file_set_comment(z, zip_uint64_t(index), before.entries[name].second.data(),
                                 zip_uint16_t(before.entries[name].second.size()), 0);
        }
        zip_set_archive_comment(z, before.comment.data(), zip_uint16_t(before.comment.size()));
        ASSERT_EQ(zip_close(z), 0);
    }
    const std::string added = randomBytes(300000, 99);
    writeBytes(a / "NEW.W21", added);
    const std::string oldBytes = readAll(archive);
    ASSERT_EQ(readState(archive), before);

    State after = before;
    std::string extracted;  // the file -e writes into the current directory
    if (call.args[0] == "-a") after.entries["NEW.W21"] = {added, ""};
    if (call.args[0] == "-z") after.comment = "Deep kicks";
    if (call.args[0] == "-c") after.entries["KICK05.W05"].second = "A round one";
    if (call.args[0] == "-d") after.entries.erase("KICK10.W10");
    if (call.args[0] == "-e") extracted = call.args[1];
    if (call.args[0] == "-n") {
        after.entries[call.args[2]] = after.entries[call.args[1]];
        after.entries.erase(call.args[1]);
    }
    const fs::path here = call.unzip ? a : c;
    auto start = [&] {
        std::vector<std::string> args{"C:\\LIB\\DRUMS\\KICKS"};
        args.insert(args.end(), call.args.begin(), call.args.end());
        return Child(call.unzip ? PKUNZIP_PATH : PKZIP_PATH, args, here, drives, call.input, scratch);
    };
    // Only what belongs there; a leftover of a killed run may be there
    // until the next run, and only under a name that run removes.
    auto strays = [&](bool leftoversAllowed) {
        std::vector<std::string> found;
        for (const fs::path& folder : {drums, a})
            for (const auto& entry : fs::directory_iterator(folder)) {
                std::string name = entry.path().filename().string();
                if (entry.path() == archive || name == "NEW.W21" || (folder == a && name == extracted)) continue;
                bool leftover = (name.rfind(".pkzip-", 0) == 0 && name.size() == 13) ||
                                (name.rfind(".pkunzip-", 0) == 0 && name.size() == 15);
                if (!leftover || !leftoversAllowed) found.push_back(entry.path());
            }
        return found;
    };

    // How long a whole run takes, so that the kills fall inside one.
    auto began = std::chrono::steady_clock::now();
    Result whole = start().wait();
    auto length = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(readState(archive), after);

    int killedBefore = 0, killedAfter = 0;
    // A campaign in which no kill came before the change has tested
    // nothing: it goes on (up to five times as long) until one has.
    int run = 0;
    for (; run < runs || (killedBefore == 0 && run < 5 * runs); ++run) {
        writeBytes(archive, oldBytes);
        if (!extracted.empty()) fs::remove(a / extracted);
        auto delay = std::chrono::duration_cast<std::chrono::microseconds>(length) *
                     std::uniform_real_distribution<double>(0.0, 1.1)(random);
        auto started = std::chrono::steady_clock::now();
        Child child = start();
        std::this_thread::sleep_for(delay);
        ::kill(child.pid, SIGKILL);
        Result result = child.wait();
        // A run that ended before its kill tells how long one takes now: on
        // a machine busy when the first run was timed, later runs are
        // quicker, and kills aimed by the first would all come too late.
        if (result.status != 128 + SIGKILL) length = std::min(length, std::chrono::steady_clock::now() - started);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay.count()) + " us");

        // All or nothing.
        bool done = false;
        if (extracted.empty()) {
            done = readAll(archive) != oldBytes;
            if (done) {
                EXPECT_EQ(shell("unzip -tq c/LIB/DRUMS/KICKS.ZIP > /dev/null"), 0);
                EXPECT_TRUE(readState(archive) == after);
                EXPECT_TRUE(infoZipContents(archive, scratch / "unzipped") == after.entries);
            }
        } else {
            EXPECT_EQ(readAll(archive), oldBytes);
            done = fs::exists(a / extracted);
            if (done) {
                EXPECT_EQ(readAll(a / extracted), before.entries[extracted].first);
            }
        }
        if (result.status == 128 + SIGKILL) {
            ++(done ? killedAfter : killedBefore);
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
        }
        EXPECT_EQ(strays(true), std::vector<std::string>{});

        // The next run ends the change and leaves nothing of the last.
        Result next = start().wait();
        EXPECT_TRUE(next.status == 0 || (call.args[0] == "-d" && done && next.status == 12) ||
                    (call.args[0] == "-n" && done && next.status == 13))
            << next.err;
        EXPECT_TRUE(readState(archive) == after);
        EXPECT_EQ(strays(false), std::vector<std::string>{});
    }
    std::printf("%s: %d runs killed before the change, %d after it, %d not killed\n", call.name, killedBefore,
                killedAfter, run - killedBefore - killedAfter);
    EXPECT_GT(killedBefore, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, KilledArchiver,
                         ::testing::Values(Call{"Add", false, {"-a", "A:NEW.W21"}, ""},
                                           Call{"ArchiveComment", false, {"-z"}, "Deep kicks\n"},
                                           Call{"FileComment", false, {"-c", "KICK05.W05"}, "A round one\n"},
                                           Call{"Delete", false, {"-d", "KICK10.W10"}, ""},
                                           Call{"Rename", false, {"-n", "KICK03.W03", "KICK 3.W03"}, ""},
                                           Call{"Extract", true, {"-e", "KICK07.W07"}, ""}),
                         [](const ::testing::TestParamInfo<Call>& info) { return std::string(info.param.name); });

}  // namespace
