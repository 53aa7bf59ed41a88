import "../../styles/signin.css";
import type { ReactNode } from "react";
import { BrandSymbol } from "../../components";
import type { Locale, Translate } from "../../i18n";
import { HStack, Layout, LayoutContent, VStack } from "../../ui";
import { LanguageSelect } from "./LanguageSelect";

export interface LoginFrameProps {
  children?: ReactNode;
  locale: Locale;
  chooseLocale: (locale: Locale) => void;
  t: Translate;
}

/** The centred panel of the signed-out pages, with the language choice. */
export function LoginFrame({ children, locale, chooseLocale, t }: LoginFrameProps) {
  return (
    <Layout
      padding={0}
      content={
        <LayoutContent padding={0}>
          <VStack className="login-page" align="center" justify="center" padding={6}>
            <VStack as="section" className="login-panel" gap={4} padding={6}>
              <HStack align="center" justify="between">
                <span className="brand-symbol" role="img" aria-label="ORVEK">
                  <BrandSymbol />
                </span>
                <LanguageSelect locale={locale} chooseLocale={chooseLocale} t={t} />
              </HStack>
              {children}
            </VStack>
          </VStack>
        </LayoutContent>
      }
    />
  );
}
