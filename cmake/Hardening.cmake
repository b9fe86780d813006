# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all): a
# position-independent executable, a stack protector, control-flow protection where the target
# has it, fortified libc calls, and a relocation table that is bound at start and then read-only.

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fcf-protection QUILLBOX_HAVE_CF_PROTECTION)
if(QUILLBOX_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
endif()

# Fortified calls are only checked in optimised code, and the sanitizers watch the same calls
# through interceptors of their own.
if(NOT QUILLBOX_SANITIZE)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
