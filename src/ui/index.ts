// The page's UI component kit: every view takes its components, their
// settings and the theme machinery from here, never from the underlying
// library directly. The kit's own texts (close, clear, skip link) are English.

export { ThemeProvider, type ThemeMode, type ThemeProviderProps } from "./ThemeProvider";
export { defineTheme, neutralTheme, themeVariables, type ThemeDefinition, type ThemeSpec, type ThemeTokens, type TokenValue } from "./theme";
export { AppShell, TopNav, type AppShellProps, type TopNavProps } from "./AppShell";
export { Layout, LayoutContent, LayoutPanel, type LayoutContentProps, type LayoutPanelProps, type LayoutProps } from "./Layout";
export { HStack, VStack, type StackAlign, type StackElement, type StackJustify, type StackProps } from "./Stack";
export { Heading, Text, type HeadingLevel, type HeadingProps, type TextColor, type TextProps, type TextSize, type TextWeight } from "./Typography";
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from "./Button";
export { IconButton, type IconButtonProps } from "./IconButton";
export { Icon, type IconColor, type IconProps, type IconSource } from "./Icon";
export { Badge, type BadgeProps, type BadgeVariant } from "./Badge";
export { Avatar, type AvatarProps, type AvatarSize } from "./Avatar";
export { Form, type FormProps } from "./Form";
export { Dialog, DialogHeader, revealInDialog, type DialogHeaderProps, type DialogProps } from "./Dialog";
export { TextArea, TextInput, type TextAreaProps, type TextInputProps } from "./TextInput";
export { Selector, type SelectorDivider, type SelectorEntry, type SelectorOption, type SelectorProps } from "./Selector";
export { RadioList, SegmentedControl, type RadioItem, type RadioListProps, type SegmentedControlProps, type SegmentedItem } from "./Choice";
export { space, type Padding, type SpacingStep } from "./space";
