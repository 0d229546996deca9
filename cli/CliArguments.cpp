/*
 * Turns the argument list into one TCliOptions record and holds the fixed help and version texts.
 * A single pass sets flags, takes the values of --threads and --resume, and gathers everything
 * else as positional texts; the rules on combinations and on the number of texts are applied after
 * the pass, so the order of options does not matter to them. Problems are reported through
 * usageError, which stays empty for a usable command line. START and COUNT are handed on as text,
 * with no check here that they are integers.
 */
#include "cli/CliArguments.h"

const char* const CliUsage =
    "usage: aliquot-cli [--divisors] [--progress] [--fast] [--threads N] [--elf] [--stop-on-cycle] [--info] [--] START COUNT\n"
    "       aliquot-cli [--progress] [--fast] [--threads N] [--stop-on-cycle] [--info] --resume FILE [START] COUNT\n"
    "\n"
    "Prints the aliquot sequence from START, COUNT terms at most, one line per\n"
    "term: the term number, a tab, the term. START and COUNT are read exactly as\n"
    "the window's two fields read them.\n"
    "\n"
    "  --divisors       before each term, a line \"Primteiler \" with the prime\n"
    "                   divisors of the term before it\n"
    "  --progress       show the factor search's batch count on standard error,\n"
    "                   with --fast instead the piece's digits, its stage (curves\n"
    "                   at B1 and how many, the sieve's relations) and the time\n"
    "  --fast           factor what trial division leaves with a short search,\n"
    "                   elliptic curves and the quadratic sieve (same terms)\n"
    "  --threads N      with --fast: N worker threads (default: every core)\n"
    "  --elf            print \"i . n = p^a * q * ...\" lines, index from 0, for the\n"
    "                   same terms; the abort lines then go to standard error\n"
    "  --resume FILE    check the .elf file FILE line by line, then append COUNT\n"
    "                   new terms to it, each line written whole as its term\n"
    "                   completes; START begins FILE when it is empty or missing\n"
    "  --stop-on-cycle  end when a term equals an earlier term, naming the cycle\n"
    "                   on standard error\n"
    "  --info           each term's digit count and its driver or guide (\"driver\n"
    "                   2^3 * 3 * 5\", \"guide 2\", \"none\"): two more tab-separated\n"
    "                   columns on each term line, or with --elf and --resume\n"
    "                   the line \"INDEX<tab>DIGITS<tab>DRIVER\" on standard error\n"
    "  --help           show this text\n"
    "  --version        show the program's version\n"
    "  --               end of options: START or COUNT may then begin with '-'\n"
    "\n"
    "Ctrl-C asks the run to end at its next checkpoint, as the window's abort\n"
    "button does; SIGTERM does the same. Exit status: 0 when the run ended by\n"
    "itself, 1 when output could not be written, 2 when START or COUNT is not\n"
    "an integer or FILE is refused, 64 for an unusable command line, 130 after\n"
    "Ctrl-C (SIGINT), 143 after SIGTERM.\n";

// ALIQUOT_VERSION has to expand to a string literal, since it is joined to its neighbours by
// literal concatenation.
const char* const CliVersion = "aliquot-cli " ALIQUOT_VERSION "\n";

TCliOptions ParseCliArguments(const std::vector<std::string>& arguments) {
    TCliOptions options;
    // Positional texts may stand between options: "10 --fast 20" gives the two texts "10" and
    // "20".
    std::vector<std::string> texts;
    bool optionsEnded = false;
    bool resume = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as texts. Without a preceding "--", "-5" goes on
        // to the option tests and ends as an unknown option.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            texts.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--divisors") {
            options.divisors = true;
        } else if (argument == "--progress") {
            options.progress = true;
        } else if (argument == "--fast") {
            options.fast = true;
        } else if (argument == "--threads") {
            const std::string value = i + 1 < arguments.size() ? arguments[i + 1] : "";
            unsigned long n = 0;
            // At most four characters, all decimal digits, so std::stoul can neither throw nor
            // overflow. "0008" passes as 8, while "0" and "1025" pass here and fail the range test
            // below.
            bool ok = !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
            if (ok) n = std::stoul(value);
            if (ok && n >= 1 && n <= 1024) {
                options.threads = static_cast<unsigned>(n);
                // The value is consumed only when accepted. After a rejected one the next argument
                // is parsed in its own right, so "--threads --help" still sets help.
                ++i;
            } else if (options.usageError.empty()) {
                // The first error is kept; later ones do not replace it.
                options.usageError = "--threads needs a number from 1 to 1024";
            }
        } else if (argument == "--elf") {
            options.elf = true;
        } else if (argument == "--stop-on-cycle") {
            options.stopOnCycle = true;
        } else if (argument == "--info") {
            options.info = true;
        } else if (argument == "--resume") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
                if (options.usageError.empty()) options.usageError = "--resume needs a file name";
            } else {
                resume = true;
                // The next argument is taken as the file name whatever it looks like, even
                // "--elf". If --resume is repeated, the last name wins.
                options.resumeFile = arguments[++i];
            }
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (options.usageError.empty()) {
            options.usageError = "unknown option '" + argument + "' (use -- before a text that begins with '-')";
        }
    }
    // Help and version requests skip the checks below, so "--help" needs no START or COUNT. Both a
    // request and an error may be set on return, and the caller decides which comes first.
    if (options.help || options.version || !options.usageError.empty()) return options;
    if (resume) {
        // Resuming implies .elf output. The --divisors conflict is tested here, ahead of the
        // general --elf test, so that the message names the option the user typed.
        options.elf = true;
        if (options.divisors) {
            options.usageError = "--divisors cannot be combined with --resume";
            return options;
        }
        // A single text is COUNT, and startText is left unset. Two texts fall through to the
        // common path, where the first is START.
        if (texts.size() == 1) {
            options.hasStart = false;
            options.countText = texts[0];
            return options;
        }
    }
    if (options.info && options.divisors) {
        options.usageError = "--divisors cannot be combined with --info";
        return options;
    }
    if (options.elf && options.divisors) {
        options.usageError = "--divisors cannot be combined with --elf (its lines hold the factors)";
        return options;
    }
    // Reached with --resume only for a number of texts other than one.
    if (texts.size() != 2) {
        options.usageError = std::string(resume ? "expected [START] COUNT" : "expected START and COUNT") + ", got " + std::to_string(texts.size()) +
                             (texts.size() == 1 ? " text" : " texts");
        return options;
    }
    options.startText = texts[0];
    options.countText = texts[1];
    return options;
}
