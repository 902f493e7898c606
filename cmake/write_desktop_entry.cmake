# Writes the desktop entry with the installed program's absolute path in Exec
# and TryExec: launchers that do not search PATH (GIO, and so browsers
# handing over daybern: links) then start the program wherever it lies.
#   cmake -DENTRY_TEMPLATE=<the entry in the sources> -DENTRY_OUT=<file>
#         -DENTRY_PROGRAM=<absolute path of the program> -P write_desktop_entry.cmake
# The install rules include it with the same variables set.

foreach(var ENTRY_TEMPLATE ENTRY_OUT ENTRY_PROGRAM)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "write_desktop_entry: ${var} is not set")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${ENTRY_PROGRAM}" OR ENTRY_PROGRAM MATCHES "[\n\r]")
  message(FATAL_ERROR "write_desktop_entry: \"${ENTRY_PROGRAM}\" is no absolute path on one line")
endif()

# Exec's own quoting: a path with anything but the plainest characters goes
# in double quotes, inside which ", `, $ and \ take a backslash; a literal %
# is doubled. Then, as in every string value, a backslash is doubled again.
set(arg "${ENTRY_PROGRAM}")
if(arg MATCHES "[^-A-Za-z0-9/._+,=@:]")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "\"" "\\\"" arg "${arg}")
  string(REPLACE "`" "\\`" arg "${arg}")
  string(REPLACE "$" "\\$" arg "${arg}")
  set(arg "\"${arg}\"")
endif()
string(REPLACE "%" "%%" arg "${arg}")
string(REPLACE "\\" "\\\\" exec "${arg}")
string(REPLACE "\\" "\\\\" tryExec "${ENTRY_PROGRAM}")

file(READ "${ENTRY_TEMPLATE}" entry)
foreach(pair "Exec=daybern %u|Exec=${exec} %u" "TryExec=daybern|TryExec=${tryExec}")
  string(FIND "${pair}" "|" bar)
  string(SUBSTRING "${pair}" 0 ${bar} from)
  math(EXPR rest "${bar} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 to)
  string(FIND "${entry}" "\n${from}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "write_desktop_entry: ${ENTRY_TEMPLATE} has no line \"${from}\"")
  endif()
  string(REPLACE "\n${from}\n" "\n${to}\n" entry "${entry}")
endforeach()
file(WRITE "${ENTRY_OUT}" "${entry}")
