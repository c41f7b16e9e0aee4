#!/usr/bin/env python3
# A maker left out of the list.
