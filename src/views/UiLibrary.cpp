// The widgets library; screens are added beside this file.
