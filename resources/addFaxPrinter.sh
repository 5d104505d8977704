#!/bin/sh
# Adds the virtual fax printer's queue to the print system; run as root once the backend is installed:
#   sh <install tree>/share/qorvel/addFaxPrinter.sh [queue name, PelquinFax when none is given]
# The queue takes jobs only from users whom the print system has authenticated (its policy
# "authenticated"): under the default policy any local user could print in another user's name
# (lp -U <name>) and so send a fax from that user's account. A user who prints on this machine is
# authenticated by the print system's local socket without a password; over the network a password
# is asked. CUPS_SERVER names another scheduler, as for lpadmin itself.
set -eu

[ "$#" -le 1 ] || { echo "usage: addFaxPrinter.sh [queue name]" >&2; exit 1; }
queue=${1:-PelquinFax}
lpadmin -p "$queue" -E -v pelquinSendora:/ -D "Pelquin Sendora" -o printer-op-policy=authenticated
echo "addFaxPrinter: added the fax printer $queue"
