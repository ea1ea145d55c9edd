// Placeholder until the containers land.
#ifndef ORBODAREDI_CQVSRCLIST_H
#define ORBODAREDI_CQVSRCLIST_H
#endif
