Quorvelle bitmap font am12pt (1.2.0, wider digits)
