# Post-build step of both LV2 plug-ins: gives each parameter in the dsp.ttl that the framework's
# helper just wrote its unit from the LV2 units extension, so that a host's generic controls read
# "80 Hz" rather than "80" (the framework's description carries no units).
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

# A parameter's description starts "plug:<id>\n\ta lv2:Parameter ;\n".
# (The match stops before the ";", which would split the list.)
string(REGEX MATCHALL "plug:[A-Za-z0-9_]+\n\ta lv2:Parameter" declared "${ttl}")
set(declared_ids "")
foreach(block IN LISTS declared)
  string(REGEX REPLACE "^plug:([A-Za-z0-9_]+)\n.*" "\\1" id "${block}")
  list(APPEND declared_ids "${id}")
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
  set(head "plug:${id}\n\ta lv2:Parameter ;\n")
  string(FIND "${ttl}" "${head}\tunits:unit " already)
  if(already EQUAL -1)
    string(REPLACE "${head}" "${head}\tunits:unit units:${unit} ;\n" ttl "${ttl}")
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
