#include "help.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "errors.h"

namespace ravo_tool {

namespace {

// Examples for one command, matched by its exact subcommand name. The empty name stands for the
// tool as a whole, whose examples go into the main help.
struct CommandExamples {
    const char *command;
    std::vector<const char *> lines;
};

const std::vector<CommandExamples> &Examples() {
    static const std::vector<CommandExamples> kExamples = {
        {"", {"ravo --virtual examples/demo-bus.json list", "ravo --device /dev/ttyUSB0 tree 06",
              "RAVO_COM2=/dev/ttyUSB1 ravo --port 2 --json list",
              "ravo --remote mqtt://broker.example/ravo/door-1 ls 06"}},
        {"version", {"ravo version", "ravo --type 5 version"}},
        {"adapter", {"ravo adapter", "ravo --device /dev/ttyUSB0 adapter"}},
        {"list", {"ravo list", "ravo list --family 0C", "ravo --json list --alarm"}},
        {"info", {"ravo info 06", "ravo --json info 13665544332211CD"}},
        {"dump", {"ravo dump 06 --pages 0-1", "ravo dump 13 --status"}},
        {"ls", {"ravo ls 06", "ravo ls 06 /LOGS"}},
        {"tree", {"ravo tree 06", "ravo --json tree 06"}},
        {"cat", {"ravo cat 06 /INFO.1", "ravo cat 06 /LOGS/DAY1.1 > day1.txt"}},
        {"put", {"ravo put 06 /NOTE.1 note.txt", "date | ravo put 06 /LOGS/NOW.1", "ravo put --force 06 /NOTE.1 note.txt"}},
        {"append", {"ravo append 13 /LOG.100 entry.txt"}},
        {"rm", {"ravo rm 06 /NOTE.1"}},
        {"mkdir", {"ravo mkdir 06 /LOGS"}},
        {"rmdir", {"ravo rmdir 06 /LOGS"}},
        {"mv", {"ravo mv 06 /NOTE.1 OLD.1"}},
        {"protect", {"ravo protect 06 /INFO.1"}},
        {"unprotect", {"ravo unprotect 06 /INFO.1"}},
        {"format", {"ravo format 0C", "ravo --yes format 0C"}},
        {"mount", {"ravo mount /mnt/bus", "ravo --device /dev/ttyUSB0 mount -o rescan=10 /mnt/bus"}},
        {"check", {"ravo check 06", "ravo check 06 --repair"}},
        {"resume", {"ravo resume 13", "ravo --device /dev/ttyUSB0 resume 13665544332211CD"}},
        {"gateway", {"ravo gateway --broker mqtt://broker.example --name door-1",
                     "ravo --device /dev/ttyUSB0 gateway --broker mqtts://broker.example --allow-writes"}},
        {"watch", {"ravo watch", "ravo --json watch --alarm --count 10",
                   "ravo --virtual bus.json --control /tmp/bus.control watch"}},
        {"help", {"ravo help", "ravo help put"}},
    };
    return kExamples;
}

// A term and its explanation, shown as two columns in the help and as a tagged paragraph in the
// manual page.
struct Entry {
    const char *name;
    const char *text;
};

const Entry kEnvironment[] = {
    {"RAVO_COM<n>", "The path of serial port n: a tty, or a virtual-bus socket served by trelsim. Without it, "
                    "ports 1 to 15 are /dev/ttyS<n-1>; port 0 has no default. --device sets it for one run."},
    {"TMPDIR", "Where --virtual makes the private directory of its socket (default /tmp)."},
    {"XDG_STATE_HOME", "Where a program job cut part-way is kept for \"ravo resume\": $XDG_STATE_HOME/ravo/ROM.job, "
                       "by default ~/.local/state/ravo/ROM.job."},
};

const Entry kExitStatuses[] = {
    {"0", "The command was done."},
    {"1", "An operation failed on the bus or a device, or no such device is on the bus; also when standard "
          "output cannot take the output."},
    {"2", "Bad usage: the command line is wrong, and nothing was done on a device."},
    {"3", "check: the file structure has problems that remain."},
};

const std::vector<const char *> &ExamplesOf(const std::string &command) {
    // Static because the function returns a reference, which must outlive the call also when no
    // entry matches.
    static const std::vector<const char *> kNone;
    for (const CommandExamples &entry : Examples()) {
        if (command == entry.command) return entry.lines;
    }
    return kNone;
}

// Lists the registered subcommands. The filter that accepts all of them matters: without a filter,
// CLI11 returns only those parsed from the command line.
std::vector<const CLI::App *> Commands(const CLI::App &app) {
    return app.get_subcommands([](const CLI::App *) { return true; });
}

// Leaves out positionals and options with an empty group, which CLI11 hides from its help as well.
// --help and --version are dropped too, so a caller that wants them listed adds them by hand.
std::vector<const CLI::Option *> NamedOptions(const CLI::App &app) {
    return app.get_options([](const CLI::Option *option) {
        return option->nonpositional() && !option->get_group().empty() && option->get_name() != "--help" &&
               option->get_name() != "--version";
    });
}

std::vector<const CLI::Option *> Positionals(const CLI::App &app) {
    return app.get_options([](const CLI::Option *option) { return !option->nonpositional(); });
}

// Every name of an option: "-f" and "--foreground".
std::vector<std::string> Names(const CLI::Option &option) {
    std::vector<std::string> names;
    // These arguments make CLI11 give the dashed names in one string, such as "-f,--foreground",
    // which is split again at the commas.
    std::stringstream all(option.get_name(false, true));
    for (std::string name; std::getline(all, name, ',');) names.push_back(name);
    return names;
}

std::string JoinedNames(const CLI::Option &option, const char *separator) {
    std::string text;
    for (const std::string &name : Names(option)) text += (text.empty() ? "" : separator) + name;
    return text;
}

// "--port N", "-f, --foreground" or "--json".
std::string OptionUsage(const CLI::Option &option) {
    std::string text = JoinedNames(option, ", ");
    // The maximum is 0 for a flag, so only an option that takes a value is followed by its type
    // name.
    if (option.get_items_expected_max() > 0) text += " " + option.get_type_name();
    return text;
}

// "ROM [DIR]".
std::string PositionalUsage(const CLI::App &command) {
    std::string text;
    for (const CLI::Option *positional : Positionals(command)) {
        const std::string name = positional->get_name(true);
        // Each name brings its own leading space, so the result can follow a command name directly
        // and is empty for a command without positionals.
        text += " " + (positional->get_required() ? name : "[" + name + "]");
    }
    return text;
}

std::string Indented(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += "  " + line + "\n";
    return text;
}

// Lays options out in two columns. A first pass finds the widest usage, and each description
// starts two columns after it: with usages of 6 and 10 characters, the shorter one is followed by
// 6 spaces.
std::string OptionLines(const std::vector<const CLI::Option *> &options) {
    std::size_t width = 0;
    for (const CLI::Option *option : options) width = std::max(width, OptionUsage(*option).size());
    std::vector<std::string> lines;
    for (const CLI::Option *option : options) {
        const std::string usage = OptionUsage(*option);
        lines.push_back(usage + std::string(width - usage.size() + 2, ' ') + option->get_description());
    }
    return Indented(lines);
}

// Words of text on lines of at most kWidth columns, the later ones indented
// as far as the first one's text starts.
constexpr std::size_t kWidth = 100;

std::string Wrapped(const std::string &first, const std::string &text) {
    const std::string hanging(first.size(), ' ');
    std::string out = first, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The size minus the last newline's position is the length of the indent plus one, and
        // that one stands for the space before the word. It holds without a newline too, since
        // subtracting npos adds one. With an indent of 12 and 80 columns of text, a word of 7
        // makes exactly 100 and stays, and a word of 8 goes to the next line. An empty line is
        // never broken, so an overlong word stands whole on its own.
        if (!line.empty() && out.size() - out.rfind('\n') + line.size() + word.size() > kWidth) {
            out += line + "\n" + hanging;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out + line;
}

std::string EntryLines(const Entry *entries, std::size_t count) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < count; ++i) width = std::max(width, std::strlen(entries[i].name));
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = entries[i].name;
        // The indent of two is included so that Wrapped counts true columns and later lines hang
        // at the right place. It is then cut from the front again, because Indented puts it before
        // each entry but not before the lines inside one.
        lines.push_back(Wrapped("  " + name + std::string(width - name.size() + 2, ' '), entries[i].text).substr(2));
    }
    return Indented(lines);
}

std::string ExampleLines(const std::string &command) {
    const std::vector<const char *> &examples = ExamplesOf(command);
    if (examples.empty()) return "";
    return "\nExamples:\n" + Indented(std::vector<std::string>(examples.begin(), examples.end()));
}

std::string MainFooter() {
    return ExampleLines("") + "\nEnvironment:\n" + EntryLines(kEnvironment, std::size(kEnvironment)) +
           "\nExit status:\n" + EntryLines(kExitStatuses, std::size(kExitStatuses)) +
           "\n\"ravo help COMMAND\" shows the help of a command; \"man ravo\" the manual.";
}

// Adds the global options to a command's help, as CLI11 lists only the command's own there. They
// are read from app, the parent, and the examples are found by the command's name.
std::string CommandFooter(const CLI::App &app, const CLI::App &command) {
    return "\nGlobal options (before or after the command):\n" + OptionLines(NamedOptions(app)) +
           ExampleLines(command.get_name()) +
           "\n\"ravo help\" lists the commands, the environment and the exit statuses.";
}

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table. After round i, row[j] is the distance between the first i characters of a and the
// first j of b. "lst" and "list" are 1 apart; "mr" and "rm" are 2 apart, since a swap counts
// twice.
std::size_t EditDistance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] still holds the previous round's value here and is saved before it is
            // overwritten, because it is the diagonal for the next column; row[j - 1] already
            // belongs to this round.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// --- manual page -------------------------------------------------------------

// Text for troff: backslashes and minus signs escaped, no line starting
// with a control character.
std::string Roff(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // An escaped minus stays a plain ASCII one, so options can be searched for in the page
            // and copied from it.
            out += "\\-";
        } else {
            out += c;
        }
    }
    // "\&" prints nothing but keeps the dot or quote out of the first column, where troff would
    // read the line as a request. Only the start of the text is looked at, so the text must be a
    // single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string RoffOption(const CLI::Option &option) {
    // .TP takes the next line as the tag and what follows as the indented body, so the names with
    // their value must stay on one line and the description must start a new one.
    std::string text = ".TP\n.B " + Roff(JoinedNames(option, ", "));
    if (option.get_items_expected_max() > 0) text += " \\fI" + Roff(option.get_type_name()) + "\\fR";
    return text + "\n" + Roff(option.get_description()) + "\n";
}

// Only text from the app and the tables goes through Roff. The literal parts carry requests and
// font changes and are escaped by hand where needed, so passing the finished page through Roff
// would spoil it.
std::string ManualPage(const CLI::App &app) {
    std::string page = ".TH RAVO 1 \"\" \"" + Roff(ToolVersion()) + "\" \"User Commands\"\n";
    page += ".SH NAME\nravo \\- " + Roff(app.get_description()) + "\n";
    page += ".SH SYNOPSIS\n.B ravo\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n";
    page += ".SH DESCRIPTION\n"
            "ravo shows the devices on a Trel bus, their memory and the files kept in it, and changes those files. "
            "It reaches the bus through a session of libravoapi.so on a port; with \\-\\-virtual it runs a virtual "
            "bus of a description file instead, for the length of one command.\n"
            ".PP\nA ROM argument is a registration number in bus order (16 hex digits, family code first), or any "
            "prefix of it that names one device on the bus. Paths on a device go from the root: "
            "/SUB/NAME.EXT, with names of 1 to 4 characters and a numeric extension.\n"
            ".PP\nOperations that take long at line pace show their progress on standard error when it is a "
            "terminal.\n";
    page += ".SH OPTIONS\nThe global options go before or after the command.\n";
    for (const CLI::Option *option : NamedOptions(app)) page += RoffOption(*option);
    // NamedOptions leaves out --version and --help, so both are written by hand.
    page += ".TP\n.B \\-\\-version\nPrint the version of ravo and exit.\n";
    page += ".TP\n.B \\-h, \\-\\-help\nPrint the help and exit; after a command, the command's help.\n";
    page += ".SH COMMANDS\n";
    for (const CLI::App *command : Commands(app)) {
        page += ".TP\n\\fB" + Roff(command->get_name()) + "\\fR\\fI" + Roff(PositionalUsage(*command)) + "\\fR\n";
        page += Roff(command->get_description()) + "\n";
        for (const CLI::Option *option : NamedOptions(*command)) {
            // .RS and .RE set the options one level deeper than their command. Each .RS needs its
            // .RE, or all that follows would drift to the right.
            page += ".RS\n" + RoffOption(*option) + ".RE\n";
        }
    }
    page += ".SH ENVIRONMENT\n";
    for (const Entry &entry : kEnvironment) page += ".TP\n.B " + Roff(entry.name) + "\n" + Roff(entry.text) + "\n";
    page += ".SH EXIT STATUS\n";
    for (const Entry &entry : kExitStatuses) page += ".TP\n.B " + Roff(entry.name) + "\n" + Roff(entry.text) + "\n";
    page += ".SH EXAMPLES\n";
    for (const CommandExamples &entry : Examples()) {
        // Without filling, each example keeps its own line as typed; .fi turns filling on again
        // for the text after it.
        for (const char *line : entry.lines) page += ".PP\n.nf\n" + Roff(line) + "\n.fi\n";
    }
    page += ".SH SEE ALSO\n.BR trelsim (1)\nand the user guide, docs/guide.md, with the list of result codes and "
            "messages in docs/result-codes.md.\n";
    return page;
}

// --- completions ---------------------------------------------------------------

// A command whose arguments include a local file or directory.
bool TakesLocalFile(const CLI::App &command) {
    for (const CLI::Option *positional : Positionals(command)) {
        // The shown name is the only sign of a local path. A positional registered under another
        // name gets no file completion from either script until it is added here.
        const std::string name = positional->get_name(true);
        if (name == "LOCALFILE" || name == "MOUNTPOINT") return true;
    }
    return false;
}

std::string Words(const std::vector<const CLI::Option *> &options) {
    std::string words;
    for (const CLI::Option *option : options) words += (words.empty() ? "" : " ") + JoinedNames(*option, " ");
    return words;
}

std::string BashCompletion(const CLI::App &app) {
    std::string commands;
    for (const CLI::App *command : Commands(app)) commands += (commands.empty() ? "" : " ") + command->get_name();
    // Options whose value cannot be completed, besides the paths and numbers above.
    std::string valued = "--write-manual";
    std::vector<const CLI::Option *> options = NamedOptions(app);
    for (const CLI::App *command : Commands(app)) {
        for (const CLI::Option *option : NamedOptions(*command)) options.push_back(option);
    }
    for (const CLI::Option *option : options) {
        const std::string name = option->get_name();
        const bool completed = name == "--device" || name == "--virtual" || name == "--port" || name == "--type";
        if (option->get_items_expected_max() > 0 && !completed) valued += "|" + JoinedNames(*option, "|");
    }
    std::string script = "# bash completion for ravo, written by ravo --write-manual\n"
                         "_ravo() {\n"
                         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                         "    local commands=\"" + commands + "\"\n"
                         "    local global=\"" + Words(NamedOptions(app)) + " --help --version\"\n"
                         "    case $prev in\n"
                         "        --device|--virtual) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
                         "        --port|--type) COMPREPLY=($(compgen -W \"$(echo {0..15})\" -- \"$cur\")); return ;;\n"
                         "        " + valued + ") return ;;\n"
                         "    esac\n"
                         "    local command= word\n"
                         "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
                         "        case \" $commands \" in *\" $word \"*) command=$word; break ;; esac\n"
                         "    done\n"
                         "    case $command in\n"
                         "        '') COMPREPLY=($(compgen -W \"$commands $global\" -- \"$cur\")) ;;\n"
                         "        help) COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")) ;;\n";
    for (const CLI::App *command : Commands(app)) {
        const std::string words = Words(NamedOptions(*command));
        const bool files = TakesLocalFile(*command);
        if (words.empty() && !files) continue;
        script += "        " + command->get_name() + ") COMPREPLY=($(compgen -W \"$global " + words +
                  "\" -- \"$cur\")" + (files ? " $(compgen -f -- \"$cur\")" : "") + ") ;;\n";
    }
    script += "        *) COMPREPLY=($(compgen -W \"$global\" -- \"$cur\")) ;;\n"
              "    esac\n"
              "}\n"
              "complete -F _ravo ravo\n";
    return script;
}

// A description for zsh's _arguments and _describe: no brackets or colons.
std::string ZshText(const std::string &text) {
    std::string out;
    for (char c : text) {
        // Brackets enclose the description in an option spec and colons separate fields, so both
        // get a backslash. A single quote ends the script's quoting, is written escaped and opens
        // the quoting again: it's a:b becomes it'\''s a\:b.
        if (c == '[' || c == ']') {
            out += '\\';
        } else if (c == ':') {
            out += "\\:";
            // The replacement is complete, so the character must not be added again. A bracket
            // does go on to the common line, which puts it after its backslash.
            continue;
        } else if (c == '\'') {
            out += "'\\''";
            continue;
        }
        out += c;
    }
    return out;
}

std::string ZshOptionSpecs(const std::vector<const CLI::Option *> &options) {
    std::string specs;
    for (const CLI::Option *option : options) {
        std::string value;
        if (option->get_name() == "--device" || option->get_name() == "--virtual") {
            value = ":path:_files";
        } else if (option->get_items_expected_max() > 0) {
            // The action after the last colon is a single space: zsh then expects a value and
            // shows the type name but has no matches to offer.
            value = ":" + ZshText(option->get_type_name()) + ": ";
        }
        // Each name gets a spec of its own, so the short and the long form are both offered with
        // the same description. The specs come quoted with a leading space, ready to be put after
        // other arguments.
        for (const std::string &name : Names(*option)) {
            specs += " '" + name + "[" + ZshText(option->get_description()) + "]" + value + "'";
        }
    }
    return specs;
}

std::string ZshCompletion(const CLI::App &app) {
    // zsh looks for the #compdef tag on the first line of the file, so nothing may be written
    // before it.
    std::string script = "#compdef ravo\n# zsh completion for ravo, written by ravo --write-manual\n"
                         "_ravo() {\n"
                         "    local -a commands global\n"
                         "    commands=(";
    for (const CLI::App *command : Commands(app)) {
        // "name:description" is the form _describe splits at the first plain colon, which is why
        // colons inside the description are escaped.
        script += "\n        '" + command->get_name() + ":" + ZshText(command->get_description()) + "'";
    }
    // The generated _arguments call reports through $state whether the command or a later argument
    // is being completed. The '*::' form narrows $words to what starts at the command, so the
    // inner case can test $words[1].
    script += "\n    )\n"
              "    global=(" + ZshOptionSpecs(NamedOptions(app)) + " '--help[Print the help]' '--version[Print the version]')\n"
              "    local curcontext=$curcontext state line\n"
              "    _arguments -C $global '1:command:->command' '*::argument:->argument'\n"
              "    case $state in\n"
              "        command) _describe -t commands 'ravo command' commands ;;\n"
              "        argument)\n"
              "            case $words[1] in\n"
              "                help) _describe -t commands 'ravo command' commands ;;\n";
    for (const CLI::App *command : Commands(app)) {
        const std::string options = ZshOptionSpecs(NamedOptions(*command));
        const bool files = TakesLocalFile(*command);
        if (options.empty() && !files) continue;
        // Commands without a local file still get a catch-all for further arguments, one that
        // offers no matches.
        script += "                " + command->get_name() + ") _arguments $global" + options +
                  (files ? " '*:local file:_files'" : " '*: :'") + " ;;\n";
    }
    // The script ends by calling the function it defines: zsh loads the file as the body of _ravo,
    // and the first completion would otherwise define the function and offer nothing.
    script += "                *) _arguments $global '*: :' ;;\n"
              "            esac ;;\n"
              "    esac\n"
              "}\n"
              "_ravo \"$@\"\n";
    return script;
}

bool WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so the stream is tested only afterwards. Its state
    // keeps an earlier failure to open or write, and this one test covers all three steps.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

std::string ToolVersion() { return std::string("ravo ") + RAVO_PROJECT_VERSION; }

// Must run after the commands are registered, as the loop reaches only those present. A command's
// footer is built when its help is shown, so global options added later still appear in it; the
// lambda holds plain pointers, so app has to live that long.
void DescribeCommands(CLI::App &app) {
    app.footer(MainFooter());
    for (CLI::App *command : app.get_subcommands([](CLI::App *) { return true; })) {
        const CLI::App *parent = &app;
        command->footer([parent, command] { return CommandFooter(*parent, *command); });
    }
}

void AddHelpCommand(CLI::App &app) {
    CLI::App *help = app.add_subcommand("help", "Show the help of ravo, or of one command");
    // A name without dashes makes a positional in CLI11, and it stays optional. RequestedHelp
    // looks it up by this same name.
    help->add_option("COMMAND", "The command whose help to show");
}

// Gives the help text asked for with the help command, or an empty string when that command was
// not used. AddHelpCommand must have run on app, because CLI11 throws when asked for a subcommand
// it does not have.
std::string RequestedHelp(const CLI::App &app) {
    const CLI::App *help = app.get_subcommand("help");
    if (!help->parsed()) return "";
    const CLI::Option *topic = help->get_option("COMMAND");
    // app.help() would show the help of the command given, help itself.
    if (topic->count() == 0) return app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
    const std::string name = topic->as<std::string>();
    for (const CLI::App *command : Commands(app)) {
        // The tool's name is passed so that the usage line shows it in front of the command's.
        if (command->get_name() == name) return command->help(app.get_name());
    }
    throw UsageError(UnknownCommandText(app, name));
}

std::string UnknownCommandText(const CLI::App &app, const std::string &name) {
    std::string best;
    std::size_t bestDistance = 3;  // more differences than 2 suggest nothing
    for (const CLI::App *command : Commands(app)) {
        const std::string &candidate = command->get_name();
        std::size_t distance = EditDistance(name, candidate);
        // An abbreviation counts as a near miss however much is left out: "pro" is 4 edits from
        // "protect" but is treated as 1.
        if (candidate.compare(0, name.size(), name) == 0) distance = std::min<std::size_t>(distance, 1);
        // Only a strictly smaller distance replaces the best, so among equals the command
        // registered first wins: "lst" is 1 away from both "ls" and "list".
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    std::string text = "unknown command '" + name + "'";
    return text + (best.empty() ? "; \"ravo help\" lists the commands" : "; did you mean '" + best + "'?");
}

// Stops at the first file that cannot be written and leaves the earlier ones in place. The
// directory must exist, since opening a stream does not create it.
bool WriteManual(const CLI::App &app, const std::string &directory) {
    return WriteText(directory + "/ravo.1", ManualPage(app)) && WriteText(directory + "/ravo.bash", BashCompletion(app)) &&
           WriteText(directory + "/_ravo", ZshCompletion(app));
}

}  // namespace ravo_tool
