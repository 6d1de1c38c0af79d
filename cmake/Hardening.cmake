# Hardening of optimised builds: stack canaries, checked string and memory calls, a position-independent
# program and a relocation table that is read-only once the program runs. The test programs compile
# without optimisation, where the checked calls do not exist, so they drop that one (tovix_test_program).
if(NOT TOVIX_SANITIZE AND NOT TOVIX_TSAN AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    add_compile_options(-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fPIE)
    add_link_options(-pie -Wl,-z,relro,-z,now)
endif()
