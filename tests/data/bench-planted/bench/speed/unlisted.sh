#!/bin/sh
# Left out of the list.
