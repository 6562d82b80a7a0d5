// kivtool's command line as a whole: exit statuses, "-" for standard
// input and output, one scheme for messages, a write that fails, and the
// man page and completion against --help.

#include <cerrno>
#include <regex>
#include <set>
#include <streambuf>

#include "tool/kivtool_run.hpp"

namespace {

using kiv::test::asText;
using kiv::test::distinctProductInfo;
using kiv::test::fileText;
using kiv::test::kivtool;
using kiv::test::linesOf;
using kiv::test::SifImageBuilder;
using kiv::test::TempDirectory;
using kiv::test::ToolRun;
using kiv::test::writeText;
using nlohmann::json;

// Stream extraction splits on any run of whitespace, and the set drops order and repeats, so two
// lists compare equal when they hold the same words. Text with no words gives an empty set, the
// right answer for a command without options.
std::set<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), {}};
}

// The options a --help text lists ("-o,--output" gives both), without --help.
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> options;
    // Anchored to an indented line whose first word starts with a dash, so an option mentioned
    // inside a description is not taken. The names may hold letters and dashes only: a digit would
    // end the match early and cut the name short.
    static const std::regex kOptionLine(R"(^ +(-[-A-Za-z]+(,-[-A-Za-z]+)*))");
    for (const std::string& line : linesOf(help)) {
        std::smatch match;
        if (std::regex_search(line, match, kOptionLine)) {
            std::istringstream names(match[1].str());
            for (std::string name; std::getline(names, name, ',');) {
                if (name != "-h" && name != "--help") {
                    options.insert(name);
                }
            }
        }
    }
    return options;
}

// Standard output on a full disk: every write fails as write(2) does there.
class FullDisk : public std::streambuf {
protected:
    // No put area is ever set, so a single character written to the stream lands here. Returning
    // eof makes the ostream set badbit, and errno has to be set as well because the expected
    // message is built from ENOSPC.
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    // Strings come through here in bulk. A count smaller than the one asked for is how a stream
    // buffer reports failure, so 0 makes the ostream go bad on the first write.
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

// What a command prints must reach standard output; when it cannot, the
// command fails and says why, whatever it printed.
TEST(KivtoolOutput, AWriteThatFailsIsAFailure) {
    const TempDirectory dir;
    const std::string sif = (dir / "db.sif").string();
    {
        SifImageBuilder image;
        image.entry(1, distinctProductInfo(1)).entry(2, distinctProductInfo(2));
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // commands below therefore read a complete file.
        std::ofstream(sif, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.bytes().data()), static_cast<std::streamsize>(image.size()));
    }
    const std::vector<std::vector<std::string>> commands = {
        {"version"},          {"version", "--json"},          {"dump", sif},  {"dump", "--json", sif},
        {"lookup", sif, "1"}, {"lookup", "--json", sif, "1"}, {"check", sif}, {"encrypt", "0123"},
    };
    for (const auto& command : commands) {
        // argv borrows its pointers from the strings in commands, which outlive the call. The
        // count passed on is argv.size(), program name included, and no closing null pointer is
        // added.
        std::vector<const char*> argv{"kivtool"};
        for (const auto& arg : command) {
            argv.push_back(arg.c_str());
        }
        // The buffer and streams are new for each command, since a stream that has gone bad stays
        // bad. The test calls runKivtool itself because it has to supply its own output stream.
        FullDisk full;
        std::istringstream in;
        std::ostream out(&full);
        std::ostringstream err;
        const int status = kivtool::runKivtool(static_cast<int>(argv.size()), argv.data(), in, out, err);
        EXPECT_EQ(status, kivtool::kExitFailed) << command[0];
        // The whole of standard error is compared, so a command that makes several writes must
        // still report the failure once.
        EXPECT_EQ(err.str(),
                  "kivtool: error: cannot write standard output: " + std::string(std::strerror(ENOSPC)) + "\n")
            << command[0];
    }
}

TEST(KivtoolUsage, ExitStatuses) {
    EXPECT_EQ(kivtool({"--help"}).status, kivtool::kExitOk);
    EXPECT_EQ(kivtool({"build", "--help"}).status, kivtool::kExitOk);
    EXPECT_EQ(kivtool({}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"lookup", "only-a-file"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"lookup", "file", "not-a-number"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"lookup", "file", "2147483648"}).status, kivtool::kExitUsage);
    EXPECT_EQ(kivtool({"frobnicate"}).status, kivtool::kExitUsage);

    // No subcommand or an unknown one: the list of subcommands, as a usage
    // error. "help" asks for it: on standard output, and done.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"help"}, {"frobnicate"}}) {
        const ToolRun run = kivtool(args);
        const bool asked = args.size() == 1 && args[0] == "help";
        EXPECT_EQ(run.status, asked ? kivtool::kExitOk : kivtool::kExitUsage);
        const std::string& listed = asked ? run.out : run.err;
        for (const char* command : {"version", "lookup", "dump", "check", "build", "encrypt", "decrypt"}) {
            EXPECT_NE(listed.find(std::string("\n  ") + command + " "), std::string::npos) << command << listed;
        }
    }
    // "help COMMAND" is that command's --help.
    for (const char* command : {"build", "dump", "encrypt"}) {
        const ToolRun help = kivtool({"help", command});
        EXPECT_EQ(help.status, kivtool::kExitOk);
        EXPECT_EQ(help.out, kivtool({command, "--help"}).out) << command;
    }
    EXPECT_EQ(kivtool({"help", "frobnicate"}).status, kivtool::kExitUsage);
    // "-" is named only where an argument takes it.
    for (const char* command : {"version", "encrypt", "decrypt"}) {
        EXPECT_EQ(kivtool({command, "--help"}).out.find(" - "), std::string::npos) << command;
    }
    for (const char* command : {"lookup", "dump", "check", "diff", "build"}) {
        EXPECT_NE(kivtool({command, "--help"}).out.find("(- reads standard input"), std::string::npos) << command;
    }
    EXPECT_EQ(kivtool({"frobnicate"}).err.rfind("kivtool: error: there is no subcommand \"frobnicate\"\n", 0), 0U);
    // A misspelt command gets the nearest one; build's help names all that --strict refuses.
    EXPECT_EQ(kivtool({"lokup"}).err.rfind("kivtool: error: there is no subcommand \"lokup\" (did you mean lookup?)\n", 0),
              0U);
    EXPECT_EQ(kivtool({"help", "chek"}).err.rfind("kivtool: error: there is no subcommand \"chek\" (did you mean check?)\n", 0),
              0U);
    const std::string buildHelp = kivtool({"build", "--help"}).out;
    EXPECT_NE(buildHelp.find("a key given twice"), std::string::npos) << buildHelp;
    EXPECT_NE(buildHelp.find("16 hex digits without 0x"), std::string::npos) << buildHelp;
    const ToolRun toolVersion = kivtool({"--version"});
    EXPECT_EQ(toolVersion.status, kivtool::kExitOk);
    EXPECT_EQ(toolVersion.out.rfind("kivtool 1.6.0.2, library 1.6.0.2 (", 0), 0U) << toolVersion.out;

    const ToolRun version = kivtool({"version", "--json"});
    EXPECT_EQ(version.status, kivtool::kExitOk);
    const json record = json::parse(version.out);
    EXPECT_EQ(record["fileVersion"], json({1, 6, 0, 2}));
    EXPECT_EQ(record["originalFileName"], "KIV.DLL");
}

// "-" is standard input for every file argument and standard output for
// build -o: no file named "-" is ever made.
TEST(KivtoolPipes, DashIsStandardInputAndOutput) {
    const TempDirectory dir;
    SifImageBuilder image;
    image.entry(5, distinctProductInfo(5)).entry(6, distinctProductInfo(6));
    const std::string sif = asText(image.bytes());

    // The second argument of the helper is what the command reads as standard input. Each step
    // feeds the next, dump to build to check, so the first two use ASSERT: after a failure the
    // later results would mean nothing.
    const ToolRun dumped = kivtool({"dump", "--json", "-"}, sif);
    ASSERT_EQ(dumped.status, kivtool::kExitOk) << dumped.err;
    const ToolRun rebuilt = kivtool({"build", "-", "-o", "-"}, dumped.out);
    ASSERT_EQ(rebuilt.status, kivtool::kExitOk) << rebuilt.err;
    // Equality with the original bytes also shows that the JSON dump carries everything build
    // needs to make the same image again.
    EXPECT_EQ(rebuilt.out, sif) << "the image itself, and nothing else, on standard output";
    EXPECT_EQ(kivtool({"check", "-"}, rebuilt.out).out, "standard input: sound, 2 entries, 0 warnings\n");
    EXPECT_FALSE(std::filesystem::exists("-"));

    EXPECT_EQ(kivtool({"dump", "-"}, "").err,
              "kivtool: error: standard input: byte 0: the image is 0 bytes, shorter than the 32-byte header (every "
              "lookup answers KIV_ERR_BUFFER (4))\n");
    // In "[{]" the third character is the bracket that arrives where a field name or closing brace
    // is due, hence column 3. Only the start of the message is compared.
    EXPECT_EQ(kivtool({"build", "-", "-o", (dir / "x.sif").string()}, "[{]")
                  .err.rfind("kivtool: error: standard input: not valid JSON at line 1, column 3", 0),
              0U);
    // One stream cannot supply two images. The input given is a good image, so the refusal comes
    // from the arguments and not from the contents.
    const ToolRun both = kivtool({"diff", "-", "-"}, sif);
    EXPECT_EQ(both.status, kivtool::kExitUsage);
    EXPECT_EQ(both.err, "kivtool: error: A and B cannot both be standard input\n");
}

// Files that cannot be read say why, as the OS says it, in every command.
TEST(KivtoolMessages, EveryFailureIsOneLineInOneScheme) {
    const TempDirectory dir;
    const std::string folder = dir.path().string();
    const std::string missing = (dir / "missing.sif").string();
    // The text is taken from the platform at run time, so the expected messages do not depend on
    // how a system words this error.
    const std::string noEntry = std::strerror(ENOENT);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Some cases have two bad paths and fix which one is reported: diff names its first file, and
    // build names its input before its output. Only lookup puts the library's error code in front.
    const Case cases[] = {
        {{"dump", folder}, "kivtool: error: " + folder + " is a directory\n"},
        {{"check", folder}, "kivtool: error: " + folder + " is a directory\n"},
        {{"lookup", folder, "1"}, "kivtool: error: KIV_ERR_OPEN (12): " + folder + " is a directory\n"},
        {{"diff", folder, missing}, "kivtool: error: " + folder + " is a directory\n"},
        {{"build", folder, "-o", missing}, "kivtool: error: " + folder + " is a directory\n"},
        {{"dump", missing}, "kivtool: error: cannot open " + missing + ": " + noEntry + "\n"},
        {{"check", "--json", missing}, "kivtool: error: cannot open " + missing + ": " + noEntry + "\n"},
        {{"build", missing, "-o", folder}, "kivtool: error: cannot open " + missing + ": " + noEntry + "\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = kivtool(c.args);
        EXPECT_NE(run.status, kivtool::kExitOk) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
    }
    // The input is valid here, so the two failures that follow can only come from the output path.
    writeText(dir / "in.json", R"([{"key": 1}])");
    EXPECT_EQ(kivtool({"build", (dir / "in.json").string(), "-o", folder}).err,
              "kivtool: error: " + folder + " is a directory\n");
    // A write that fails names the output, never the temporary file beside it.
    const std::string nowhere = (dir / "no such folder" / "out.sif").string();
    EXPECT_EQ(kivtool({"build", (dir / "in.json").string(), "-o", nowhere}).err,
              "kivtool: error: cannot write " + nowhere + ": " + noEntry + "\n");
    // A usage error: one line in the scheme, with the nearest name where one
    // is near, and where to read more.
    struct Usage {
        std::vector<std::string> args;
        std::string err;
    };
    // The file names in this table are never created. An exact match on the usage message
    // therefore also shows that the arguments are refused before a file is opened, which would
    // otherwise give a "cannot open" message.
    const Usage usages[] = {
        {{"dump", "--fields", "key,seats,colour", "x"},
         "kivtool: error: --fields: \"colour\" is not a column (kivtool dump --help tells more)\n"},
        {{"dump", "--fields", "productIdentifer", "x"},
         "kivtool: error: --fields: \"productIdentifer\" is not a column (did you mean productIdentifier?) (kivtool "
         "dump "
         "--help tells more)\n"},
        {{"build", "in.json", "-o", "x", "--frce"},
         "kivtool: error: unknown option \"--frce\" (did you mean --force?) (kivtool build --help tells more)\n"},
        {{"build", "in.json"}, "kivtool: error: --output is required (kivtool build --help tells more)\n"},
        {{"dump", "--format", "xml", "x"},
         "kivtool: error: --format: \"xml\" is not one of {table,records,json,csv} (kivtool dump --help tells more)\n"},
        {{"dump", "x", "--format"}, "kivtool: error: --format needs a value (kivtool dump --help tells more)\n"},
        {{"dump", "--json", "--format", "csv", "x"},
         "kivtool: error: --format and --json cannot be given together (kivtool dump --help tells more)\n"},
        {{"encrypt", "1", "2"}, "kivtool: error: one argument too many: \"2\" (kivtool encrypt --help tells more)\n"},
    };
    for (const Usage& usage : usages) {
        const ToolRun run = kivtool(usage.args);
        EXPECT_EQ(run.status, kivtool::kExitUsage) << usage.err;
        EXPECT_EQ(run.err, usage.err);
    }
    // Entries count from 0 and lines from 1. The fault lies in the data and not in the command
    // line, so the message does not point to --help.
    EXPECT_EQ(
        kivtool({"build", "-", "-o", "-"}, R"([{"key": 1, "productIdentifer": 2}])").err,
        "kivtool: error: standard input: entry 0 (line 1), field \"productIdentifer\": unknown field (did you mean "
        "productIdentifier?)\n");
}

// The man page and the bash completion describe the command line that
// --help describes: the same subcommands, each with the same options.
TEST(KivtoolDocs, ManPageAndCompletionMatchTheHelp) {
    std::string page = fileText(KIVTOOL_SOURCE_DIR "/kivtool.1");
    // Erasing the backslash leaves the dash at the same position, and the search resumes there, so
    // "\-\-json" becomes "--json" and the loop always moves forward.
    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at)) {
        page.erase(at, 1);  // roff's minus sign
    }
    const std::string completion = fileText(KIVTOOL_SOURCE_DIR "/kivtool.bash");

    std::vector<std::string> commands;
    bool listed = false;
    // The flag is updated after the push, so the "commands:" line itself is not taken. Each line
    // after it is, so the list must end the help text. For "  build  ..." the next space is at 7,
    // and 7 - 2 gives the five letters of the name.
    for (const std::string& line : linesOf(kivtool({"help"}).out)) {
        if (listed) {
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
        listed = listed || line == "commands:";
    }
    // A new subcommand changes this count. It also keeps the loop below from passing with nothing
    // to check.
    ASSERT_EQ(commands.size(), 8U);
    std::smatch match;
    // match keeps iterators into completion, so that string must stay alive and unchanged while
    // match is read.
    ASSERT_TRUE(std::regex_search(completion, match, std::regex(R"re(local commands="([^"]*)")re")));
    std::set<std::string> expected(commands.begin(), commands.end());
    expected.insert("help");
    EXPECT_EQ(wordsOf(match[1].str()), expected);
    EXPECT_EQ(helpOptions(kivtool({"--help"}).out), (std::set<std::string>{"--version"}));
    EXPECT_NE(completion.find("\"$commands --help --version\""), std::string::npos);

    for (const std::string& command : commands) {
        const std::set<std::string> options = helpOptions(kivtool({command, "--help"}).out);
        // Each subcommand needs its own one-line case in the completion script, written exactly as
        // name, parenthesis, options="..." and ;;, even when it has no options.
        ASSERT_TRUE(
            std::regex_search(completion, match, std::regex("\n +" + command + R"re(\) options="([^"]*)" ;;)re")))
            << command;
        EXPECT_EQ(wordsOf(match[1].str()), options) << command << " in the completion";

        const std::size_t section = page.find(".SS \"kivtool " + command + " ");
        ASSERT_NE(section, std::string::npos) << command << " has no section in the man page";
        // The section runs to the next line that begins with ".S". For the last one find returns
        // npos, and the huge length that results makes substr stop at the end of the page.
        const std::string text = page.substr(section, page.find("\n.S", section + 1) - section);
        std::set<std::string> documented;
        // The character before the dash must be a separator, so the hyphen inside a compound word
        // is not read as an option. A lone "-" does not match either, since a lower-case letter
        // has to follow.
        static const std::regex kOption(R"((^|[\s\[|,"])(--?[a-z][-a-z]*))");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption); it != std::sregex_iterator(); ++it) {
            documented.insert((*it)[2].str());
        }
        documented.erase("-h");
        documented.erase("--help");
        // Equality works both ways: an option missing from the section fails, and so does one the
        // section mentions that the command's own help does not list.
        EXPECT_EQ(documented, options) << command << " in the man page";
    }
}

}  // namespace
