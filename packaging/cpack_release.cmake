# Read by cpack before it makes a package: the package's times are the
# release's (cpack takes them from SOURCE_DATE_EPOCH), the one the build
# was configured with.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_ROBNA_E_SOURCE_DATE_EPOCH}")
