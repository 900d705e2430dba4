mod debian/tarquell.ini
