"""The files the tests give the program, laid out as it writes them: the
settings file NAME.MAC and VUSK.CFG. Plain Python: the command-line tests
use it where pyte is not installed."""

# The $-variables in the writer's order; None: an empty line.
WRITER_VARIABLES = ["x", "y", "z", "A", "B", "C", "W", "X", "Y", "Z", None, "I", "P", None, "k", "L", "M", "J"]


def as_bytes(text):
    return text if isinstance(text, bytes) else text.encode("cp932")


def text_lines(lines):
    """CP932 text with CR LF after every line; bytes pass as they are."""
    return b"".join(as_bytes(line) + b"\r\n" for line in lines)


# VUSK.CFG of a PC-98 whose arrow keys send the editor's own codes.
TOOL_CONFIG = text_lines(["; Vusk.exe version 2.7", "", "machine\t\tPC98", "key_left\t8",
                          "key_right\t12", "key_up\t\t11", "key_down\t10"])


def settings_file(values, boards, name="abcd", variables=WRITER_VARIABLES, extra=()):
    """The settings file name.mac: values (variable -> its text as the file
    holds it, escapes and all; missing ones empty) in the order of
    variables, the lines of extra after them, and the board block of boards
    ((searched, "  12: name") pairs). Texts are str (written as CP932) or
    bytes."""
    def assignment(variable):
        if variable is None:
            return b""
        return b"    $" + variable.encode() + b' = "' + as_bytes(values.get(variable, "")) + b'"'
    return text_lines([
        ";=================================",
        "; Vusk.exe version 2.7",
        b"; << " + as_bytes(name) + b".mac >>",
        "; Made at 1996/03/07 09:05:02",
        ";=================================",
        "; // Start of macro //",
        "#main",
    ] + [assignment(variable) for variable in variables]
      + list(extra) + ['    macro("Vusk.mbc")', "; // End of macro //", "; // Start of brd //"]
      + [as_bytes(";o" if mark else ";x") + as_bytes(board) for mark, board in boards] + ["; // End of brd //"])
