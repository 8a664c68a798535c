// Placeholder: the model of the issued-invoices table.
