# Post-build step of both LV2 plug-ins: gives each parameter's control port in the dsp.ttl that
# the framework's helper just wrote its unit from the LV2 units extension, so that a host's
# generic controls read "80 Hz" rather than "80" (the framework's description carries no units).
#   cmake -D TTL=<bundle>/dsp.ttl -P cmake/Lv2Units.cmake
#
# Every parameter the file declares must be in the table, with its unit or "-" for none, and
# every one in the table must be in the file: a parameter added, renamed or removed without the
# table fails the build here. The host tests check the table against the units the processor's
# own parameters carry.
cmake_minimum_required(VERSION 3.22)

set(units
  low_cut=hz steep=- breath=pc level_on=- target=db range=db speed=- ess_freq=hz ess=pc
  ess_listen=- comp=pc style=- body=db mud=db presence=db air=db warmth=pc mix=pc output=db
  gain_match=- compare=-)

if(NOT EXISTS "${TTL}")
  message(FATAL_ERROR "LV2 units: no description at '${TTL}'")
endif()
file(READ "${TTL}" ttl)

# A parameter's control port starts "a lv2:InputPort , lv2:ControlPort ;", its index and its
# symbol, the parameter's ID; the framework's own control ports have their designation second.
# (Matches are made without the ";" first, which would split a list of them.)
set(port_head "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index [0-9]+ ;\n\t\tlv2:symbol \"")
string(REGEX MATCHALL "lv2:symbol \"[A-Za-z0-9_]+\"" symbols "${ttl}")
set(declared_ids "")
foreach(symbol IN LISTS symbols)
  string(REGEX REPLACE "^lv2:symbol \"(.*)\"$" "\\1" id "${symbol}")
  string(REGEX MATCH "${port_head}${id}\" " head "${ttl}")
  if(head)
    list(APPEND declared_ids "${id}")
  endif()
endforeach()

set(table_ids "")
foreach(entry IN LISTS units)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 id)
  list(GET pair 1 unit)
  list(APPEND table_ids "${id}")
  if(NOT id IN_LIST declared_ids)
    message(FATAL_ERROR "LV2 units: ${TTL} declares no parameter '${id}'")
  endif()
  if(unit STREQUAL "-")
    continue()
  endif()
  set(symbol_line "\t\tlv2:symbol \"${id}\" ;\n")
  string(FIND "${ttl}" "${symbol_line}\t\tunits:unit " already)
  if(already EQUAL -1)
    string(REPLACE "${symbol_line}" "${symbol_line}\t\tunits:unit units:${unit} ;\n" ttl "${ttl}")
  endif()
endforeach()

foreach(id IN LISTS declared_ids)
  if(NOT id IN_LIST table_ids)
    message(FATAL_ERROR "LV2 units: parameter '${id}' in ${TTL} has no entry in cmake/Lv2Units.cmake")
  endif()
endforeach()

if(NOT ttl MATCHES "@prefix units: +<http://lv2plug.in/ns/extensions/units#>")
  string(PREPEND ttl "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n")
endif()
file(WRITE "${TTL}" "${ttl}")
