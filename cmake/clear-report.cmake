# Removes the confirm target's last report before the program builds again:
# it was of the program as it was, and a build that fails must not leave it
# to stand for the new one.
#
#   cmake -DREPORT=FILE -P cmake/clear-report.cmake
if(EXISTS "${REPORT}")
    file(REMOVE "${REPORT}")
    message(NOTICE "==> ${REPORT} removed: it was the last confirm's report, of the program now being built again; "
        "the confirm target writes a new one once the program builds")
endif()
